#!/bin/sh
# Download speed against the simulated cartridge's line, and a soak of 500
# consecutive downloads that must leak no file descriptor and no memory.
#
#   bench/download_bench.sh [BUILD_DIR]     (default build/release; a Release build)
#
# Speed: a 32768-byte binary (a 32833-byte image) is downloaded with
# kestrelwing-cli to kestrelwing-sim --line-rate RATE, at 57600 and 9600 baud.
# The line time is the image's bytes at 10 bits a byte. Two overheads are
# reported: the arrival span (the simulated cartridge's first to last byte,
# which shows the gaps the loader leaves on the line) and end to end (from
# starting kestrelwing-cli to the last byte arriving, which adds start-up,
# image build and port set-up). The goal is at most 3 % for each.
set -eu
cd "$(dirname "$0")/.."
. bench/bench_setup.sh

build=${1:-build/release}
kw_bench_setup "$build" kw_download_soak

kw_pattern_file "$work/game.bin" 32768

echo "rate   bytes  line time  arrival span  overhead  end to end  overhead"
status=0
for rate in 57600 9600; do
    out=$work/sim-$rate.json
    kw_start_sim "$out" "$sim" --line-rate "$rate" --json
    port=$pty
    start=$(date +%s.%N)
    "$cli" download "$work/game.bin" --port "$port" --baud "$rate" --quiet
    wait "$sim_pid"
    sim_pid=""
    tail -n 1 "$out" | python3 -c "
import json, sys
d = json.load(sys.stdin)
start, rate = float(sys.argv[1]), int(sys.argv[2])
line = d['lineSeconds']
span = d['seconds']
whole = d['lastByteUnix'] - start
over_span = 100 * (span / line - 1)
over_whole = 100 * (whole / line - 1)
print('%-6d %5d  %8.3f s  %10.3f s  %+7.2f %%  %8.3f s  %+7.2f %%'
      % (rate, d['received'], line, span, over_span, whole, over_whole))
sys.exit(0 if d['image']['wellFormed'] and over_span <= 3 and over_whole <= 3 else 1)
" "$start" "$rate" || status=1
done

echo
echo "soak:"
"$build/bench/kw_download_soak" "$work/game.bin" 500 || status=1
exit "$status"
