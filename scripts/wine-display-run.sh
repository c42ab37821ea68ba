#!/bin/sh
# Runs a Windows program under Wine with a virtual X display of its own, for
# tests whose windows must really show. Usage: wine-display-run.sh PREFIX_DIR
# PROGRAM [ARGS...]
set -eu
scripts="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$1"
prefix="$(cd "$1" && pwd)"

# Without a window manager Wine waits 2 s for each managed window to go when
# it closes; unmanaged, Wine draws the frames itself and waits for nothing.
if [ ! -f "$prefix/kw-display.reg" ]; then
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n' \
        >"$prefix/kw-display.reg.tmp"
    "$scripts/wine-run.sh" "$prefix" regedit /S "Z:$prefix/kw-display.reg.tmp" >/dev/null 2>&1
    mv "$prefix/kw-display.reg.tmp" "$prefix/kw-display.reg"
fi

work="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
cleanup() {
    kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
i=0
while [ ! -s "$work/display" ]; do
    i=$((i + 1))
    [ $i -le 100 ] || { echo "wine-display-run: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
status=0
KW_WINE_DISPLAY=":$(cat "$work/display")" "$scripts/wine-run.sh" "$@" || status=$?
exit $status
