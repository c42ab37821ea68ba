#!/bin/sh
# Starts the dialog under a virtual X server with a simulated cartridge as COM1,
# downloads an image to it and saves two pictures: one while the download
# runs (FILE with "-downloading" before ".png") and one after it (FILE,
# docs/screenshot.png by default).
# Usage: screenshot.sh [--windows] [FILE]
#   --windows  Kestrelwing.exe of build/windows under Wine, to
#              docs/screenshot-windows.png by default
# Uses the build in $KW_BUILD_DIR (default build/release), building it first.
set -eu
caller=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/lib/sim.sh
. scripts/lib/xvfb.sh
. scripts/lib/dialog.sh
windows=""
if [ "${1:-}" = "--windows" ]; then
    windows=windows
    shift
fi
case ${1:-} in
    "") out=$root/docs/screenshot${windows:+-windows}.png ;;
    /*) out=$1 ;;
    *) out=$caller/$1 ;;
esac
build=${KW_BUILD_DIR:-build/release}

kw_build_dialog "$build" $windows >/dev/null

work=$(mktemp -d)
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null || true
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The simulated cartridge prints its pseudo-terminal's path first.
kw_start_sim "$work/sim.out" "$build/tools/kestrelwing-sim" --idle-timeout 60

# A display of our own.
kw_start_xvfb "$work"
DISPLAY=$xvfb_display
export DISPLAY

# An image of 128 KiB: about 23 s at 57600 baud, long enough to be caught halfway.
rom="$work/game.rom"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(131072)))' >"$rom"

# Fresh settings, so the picture shows what a new user sees.
if [ -n "$windows" ]; then
    . scripts/lib/wine.sh
    kw_wine_start build/windows/wine-screenshot 60 "$DISPLAY" virtual "COM1=$pty"
    wine reg delete 'HKCU\Software\Kestrelwing' /f >/dev/null 2>&1 || true
    KESTRELWING_PORTS='COM1=\\.\COM1' wine build/windows/app/win32/Kestrelwing.exe \
        "$(winepath -w "$rom")" &
else
    XDG_CONFIG_HOME="$work/config" KESTRELWING_PORTS="COM1=$pty" QT_QPA_PLATFORM=xcb \
        "$build/app/Kestrelwing" "$rom" &
fi
app_pid=$!
i=0
while ! xwd -silent -name Kestrelwing >"$work/dialog.xwd" 2>/dev/null; do
    sleep 0.2
    i=$((i + 1))
    [ $i -lt 50 ] || { echo "screenshot: the dialog did not appear" >&2; exit 1; }
done
sleep 1  # let it paint

# shoot FILE: the dialog's window as a PNG.
shoot() {
    xwd -silent -name Kestrelwing >"$work/dialog.xwd"
    xwdtopnm "$work/dialog.xwd" 2>/dev/null | pnmtopng >"$1.tmp"
    mv "$1.tmp" "$1"
    echo "screenshot: wrote $1"
}

# No window manager: the dialog is given the keyboard (Wine then draws its
# caption active), then Enter downloads the binary named at the start.
xdotool windowfocus --sync "$(xdotool search --name '^Kestrelwing$' | head -n 1)"
xdotool key Return
sleep 9
shoot "${out%.png}-downloading.png"
# 131072 bytes at 57600 baud take 22.8 s.
sleep 16
sleep 1
shoot "$out"
