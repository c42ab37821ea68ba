#!/bin/sh
# Runs a Windows test program under Wine: the cross-compiling emulator of the
# Windows build. With --display, on a virtual X display of its own, for tests
# whose windows must really show; the prefix should then serve only such
# programs, as Wine's desktop process is on the display of the program that
# started it.
# Usage: wine-run.sh [--display] PREFIX_DIR PROGRAM [ARGS...]
set -eu
lib="$(dirname "$0")/lib"
. "$lib/wine.sh"
display=""
if [ "$1" = --display ]; then
    shift
    . "$lib/xvfb.sh"
    work="$(mktemp -d)"
    xvfb_pid=""
    cleanup() {
        [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
        rm -rf "$work"
    }
    trap cleanup EXIT INT TERM
    kw_start_xvfb "$work"
    display="$xvfb_display"
fi
prefix="$1"
shift
mkdir -p "$prefix"
# Parallel tests share one prefix: one of them sets it up.
exec 9>"$prefix.lock"
flock 9
kw_wine_start "$prefix" 120 "$display" "${display:+virtual}"
flock -u 9
exec 9>&-
[ -n "$display" ] || exec wine "$@"
status=0
wine "$@" || status=$?
exit $status
