#!/bin/sh
# Opens the Kestrelwing dialog with a simulated cartridge standing in as COM1,
# so that a download can be tried without hardware. The simulator reports in
# this terminal what arrived, once per download.
# Usage: run-dialog.sh [--windows]
#   (default)  the Linux dialog of the build in $KW_BUILD_DIR (build/release)
#   --windows  Kestrelwing.exe of build/windows under Wine, on this display
#              (or a virtual one when there is none), in a Wine prefix of its
#              own whose only port is COM1
# Builds what it needs first.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/sim.sh
. scripts/lib/dialog.sh
build=${KW_BUILD_DIR:-build/release}
windows=""
[ "${1:-}" = "--windows" ] && windows=windows
kw_build_dialog "$build" $windows

work=$(mktemp -d)
cleanup() {
    [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null || true
    [ -n "${tail_pid:-}" ] && sleep 0.3 && kill "$tail_pid" 2>/dev/null || true
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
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

if [ -z "$windows" ]; then
    KESTRELWING_PORTS="COM1=$pty" "$build/app/Kestrelwing"
    exit 0
fi

. scripts/lib/wine.sh
display="${DISPLAY:-}"
kind=""
if [ -z "$display" ]; then
    . scripts/lib/xvfb.sh
    kw_start_xvfb "$work"
    display="$xvfb_display"
    kind=virtual
    echo "run-dialog: no display; the dialog runs on the virtual display $display"
fi
kw_wine_start build/windows/wine-run-dialog 60 "$display" "$kind" "COM1=$pty"
KESTRELWING_PORTS='COM1=\\.\COM1' wine build/windows/app/win32/Kestrelwing.exe
