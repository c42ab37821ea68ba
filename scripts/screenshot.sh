#!/bin/sh
# Starts the dialog under a virtual X server with a simulated cartridge as COM1
# and saves a picture of it to docs/screenshot.png (or the file named).
# Usage: screenshot.sh [--windows] [FILE]
#   --windows  Kestrelwing.exe of build/windows under Wine, to
#              docs/screenshot-windows.png by default
# Uses the build in $KW_BUILD_DIR (default build/release), building it first.
set -eu
caller=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/sim-start.sh
. scripts/xvfb-start.sh
windows=""
if [ "${1:-}" = "--windows" ]; then
    windows=1
    shift
fi
case ${1:-} in
    "") out=$root/docs/screenshot${windows:+-windows}.png ;;
    /*) out=$1 ;;
    *) out=$caller/$1 ;;
esac
build=${KW_BUILD_DIR:-build/release}

scripts/setup.sh
if [ ! -f "$build/build.ninja" ]; then
    cmake --preset release >/dev/null
fi
if [ -n "$windows" ]; then
    cmake --build "$build" --target kestrelwing-sim -j2 >/dev/null
    [ -f build/windows/build.ninja ] || cmake --preset windows >/dev/null
    cmake --build build/windows --target Kestrelwing -j2 >/dev/null
else
    cmake --build "$build" --target Kestrelwing kestrelwing-sim -j2 >/dev/null
fi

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

# Fresh settings, so the picture shows what a new user sees.
if [ -n "$windows" ]; then
    . scripts/wine-env.sh
    kw_wine_com1_session build/windows/wine-screenshot "$pty" "$DISPLAY" virtual
    wine reg delete 'HKCU\Software\Kestrelwing' /f >/dev/null 2>&1 || true
    KESTRELWING_PORTS='COM1=\\.\COM1' wine build/windows/app/win32/Kestrelwing.exe &
else
    XDG_CONFIG_HOME="$work/config" KESTRELWING_PORTS="COM1=$pty" QT_QPA_PLATFORM=xcb \
        "$build/app/Kestrelwing" &
fi
app_pid=$!
i=0
while ! xwd -silent -name Kestrelwing >"$work/dialog.xwd" 2>/dev/null; do
    sleep 0.2
    i=$((i + 1))
    [ $i -lt 50 ] || { echo "screenshot: the dialog did not appear" >&2; exit 1; }
done
sleep 1  # let it paint
xwd -silent -name Kestrelwing >"$work/dialog.xwd"
xwdtopnm "$work/dialog.xwd" 2>/dev/null | pnmtopng >"$out.tmp"
mv "$out.tmp" "$out"
echo "screenshot: wrote $out"
