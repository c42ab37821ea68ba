#!/bin/sh
# The largest image (132000 bytes) at every rate of the list, each to
# kestrelwing-sim --line-rate of the same rate: byte-exact arrival, the time
# kestrelwing-cli reports against the line time, and the simulated cartridge's
# arrival span. About 20 minutes: the line time at 2400 baud alone is 550 s.
#
#   bench/rate_matrix.sh [BUILD_DIR] [RATES...]   (default build/release, all seven)
set -eu
cd "$(dirname "$0")/.."
. scripts/sim-start.sh
export KESTRELWING_PORTS=""

build=${1:-build/release}
[ $# -gt 0 ] && shift
rates=${*:-"57600 38400 19200 14400 9600 4800 2400"}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_BUILD_APP=OFF >/dev/null
fi
cmake --build "$build" --target kestrelwing-cli kestrelwing-sim -j2 >/dev/null
cli=$build/cli/kestrelwing-cli
sim=$build/tools/kestrelwing-sim

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelwing-matrix.XXXXXX")
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

python3 -c "
import sys
open(sys.argv[1], 'wb').write(bytes((i * 7 + (i >> 8)) & 0xFF for i in range(132000)))
" "$work/full.rom"

echo "rate   bytes   line time   reported   arrival span  exact"
status=0
for rate in $rates; do
    out=$work/sim-$rate.json
    kw_start_sim "$out" "$sim" --line-rate "$rate" --expect "$work/full.rom" --json
    reported=$("$cli" download "$work/full.rom" --port "$pty" --baud "$rate" --quiet 2>&1 \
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
