#!/bin/sh
# The demo: builds the command line and the simulated cartridge, makes a sample
# cartridge (a small binary and a three-segment configuration), starts
# kestrelwing-sim on a pseudo-terminal, downloads the cartridge to it with
# kestrelwing-cli and prints what the simulated cartridge received.
#
#   scripts/demo.sh [BUILD_DIR]     (default build/release)
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/sim.sh

build=${1:-build/release}
rate=57600

scripts/setup.sh demo
if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "== configuring $build"
    # The command line and the simulated cartridge only: no Qt, GoogleTest or
    # benchmark library needed.
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_BUILD_APP=OFF \
        -DKW_BUILD_TESTS=OFF -DKW_BUILD_BENCH=OFF >/dev/null
fi
echo "== building kestrelwing-cli and kestrelwing-sim"
cmake --build "$build" --target kestrelwing-cli kestrelwing-sim -j2 >/dev/null
cli=$build/cli/kestrelwing-cli
sim=$build/tools/kestrelwing-sim

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelwing-demo.XXXXXX")
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

echo "== sample cartridge in $work"
# Words $0000-$30FF of a cartridge: 25088 bytes, with line feeds, carriage
# returns, XON and XOFF among them, which a port left in text mode would mangle.
python3 - "$work/demo.bin" <<'PY'
import sys
data = bytearray((i * 7 + (i >> 8)) & 0xFF for i in range(0x3100 * 2))
for i in range(0, len(data), 61):
    data[i] = (0x0A, 0x0D, 0x11, 0x13)[(i // 61) % 4]
open(sys.argv[1], "wb").write(data)
PY
cat > "$work/demo.cfg" <<'CFG'
; demo cartridge: program, data and a preloaded block
[mapping]
$0000 - $1FFF = $5000   ; program
$2000 - $2FFF = $D000   ; data
[memattr]
$D000 - $DFFF = 2
[bankswitch]
$F000 - $FFFF
[preload]
$3000 - $30FF = $8800
CFG
"$cli" build "$work/demo.bin" --config "$work/demo.cfg" --output "$work/expected.rom"

echo "== starting the simulated cartridge (it takes bytes at most at $rate baud)"
kw_start_sim "$work/sim.out" "$sim" --line-rate "$rate" --expect "$work/expected.rom" \
    --save "$work/received.rom"
port=$pty

echo "== kestrelwing-cli download demo.bin --config demo.cfg --port $port --baud $rate"
"$cli" download "$work/demo.bin" --config "$work/demo.cfg" --port "$port" --baud "$rate"

echo "== what the simulated cartridge received"
status=0
wait "$sim_pid" || status=$?
sim_pid=""
tail -n +2 "$work/sim.out"
exit "$status"
