#!/bin/sh
# Runs a Windows program under Wine with a virtual X display of its own, for
# tests whose windows must really show. Usage: wine-display-run.sh PREFIX_DIR
# PROGRAM [ARGS...]. The prefix should serve only such programs: Wine's desktop
# process is on the display of the program that started it.
set -eu
scripts="$(cd "$(dirname "$0")" && pwd)"
. "$scripts/xvfb-start.sh"
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
kw_start_xvfb "$work"
status=0
KW_WINE_DISPLAY="$xvfb_display" "$scripts/wine-run.sh" "$@" || status=$?
exit $status
