#!/bin/sh
# The largest image (132000 bytes) at every rate of the list, each to
# kestrelwing-sim --line-rate of the same rate: byte-exact arrival, the time
# kestrelwing-cli reports against the line time, and the simulated cartridge's
# arrival span. About 20 minutes: the line time at 2400 baud alone is 550 s.
# The image is a pattern, not a well-formed image: it is sent with --force.
#
#   bench/rate_matrix.sh [BUILD_DIR] [RATES...]   (default build/release, all seven)
set -eu
cd "$(dirname "$0")/.."
. bench/bench_setup.sh

build=${1:-build/release}
[ $# -gt 0 ] && shift
rates=${*:-"57600 38400 19200 14400 9600 4800 2400"}
kw_bench_setup "$build"

kw_pattern_file "$work/full.rom" 132000

echo "rate   bytes   line time   reported   arrival span  exact"
status=0
for rate in $rates; do
    out=$work/sim-$rate.json
    kw_start_sim "$out" "$sim" --line-rate "$rate" --expect "$work/full.rom" --json
    reported=$("$cli" download "$work/full.rom" --port "$pty" --baud "$rate" --quiet --force 2>&1 \
        && echo ok || echo FAILED)
    wait "$sim_pid" || true
    sim_pid=""
    tail -n 1 "$out" | python3 -c "
import json, sys
d = json.load(sys.stdin)
exact = d['expect']['match']
print('%-6s %6d  %8.1f s  %-9s  %10.1f s  %s'
      % (sys.argv[1], d['received'], d['lineSeconds'], sys.argv[2], d['seconds'],
         'yes' if exact else 'NO'))
sys.exit(0 if exact else 1)
" "$rate" "$reported" || status=1
done
exit "$status"
