#!/bin/sh
# Runs a Windows test program under Wine: the cross-compiling emulator of the
# Windows build. Usage: wine-run.sh PREFIX_DIR PROGRAM [ARGS...]
set -eu
. "$(dirname "$0")/wine-env.sh"
prefix="$1"
shift
mkdir -p "$prefix"
# Parallel tests share one prefix: one of them sets it up.
exec 9>"$prefix.lock"
flock 9
kw_wine_prefix "$prefix"
# Programs that show windows are given a display (wine-display-run.sh); the
# whole session gets it, so that Wine's desktop process is on it too.
if [ -n "${KW_WINE_DISPLAY:-}" ]; then
    DISPLAY="$KW_WINE_DISPLAY"
    export DISPLAY
fi
if [ ! -f "$prefix/kw-ports.reg" ]; then
    kw_wine_set_ports
fi
kw_wine_session 120
if [ -n "${KW_WINE_DISPLAY:-}" ]; then
    kw_wine_unmanaged_windows
fi
flock -u 9
exec 9>&-
exec wine "$@"
