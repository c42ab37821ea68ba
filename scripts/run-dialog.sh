#!/bin/sh
# Opens the Kestrelwing dialog with a simulated cartridge standing in as COM1,
# so that a download can be tried without hardware. The simulator reports in
# this terminal what arrived, once per download.
# Uses the build in $KW_BUILD_DIR (default build/release), building it first.
set -eu
cd "$(dirname "$0")/.."
. scripts/sim-start.sh
build=${KW_BUILD_DIR:-build/release}

scripts/setup.sh
if [ ! -f "$build/build.ninja" ]; then
    cmake --preset release >/dev/null
fi
cmake --build "$build" --target Kestrelwing kestrelwing-sim -j2

work=$(mktemp -d)
cleanup() {
    [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null || true
    [ -n "${tail_pid:-}" ] && sleep 0.3 && kill "$tail_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# At the line rate of 57600 baud, as a real cartridge would take the bytes.
kw_start_sim "$work/sim.out" "$build/tools/kestrelwing-sim" --repeat --line-rate 57600 \
    --idle-timeout 3600
echo "run-dialog: simulated cartridge on $pty as COM1; pick a file and press Download"
# The simulator's report, as soon as it has one.
tail -n +2 -f "$work/sim.out" &
tail_pid=$!

KESTRELWING_PORTS="COM1=$pty" "$build/app/Kestrelwing"
