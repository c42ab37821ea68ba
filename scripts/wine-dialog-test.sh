#!/bin/sh
# The Win32 dialog's real downloads over Wine's serial emulation, on a virtual
# display, in a prefix of its own: COM5 maps to the pseudo-terminal of a Linux
# kestrelwing-sim that checks that the image arrives byte for byte; COM6 to one
# that takes bytes at the line rate, for a download that is cancelled. The
# files are named in two scripts.
# Usage: wine-dialog-test.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -eu
scripts="$(cd "$(dirname "$0")" && pwd)"
. "$scripts/wine-env.sh"
. "$scripts/sim-start.sh"
. "$scripts/xvfb-start.sh"
win_build="$(cd "$1" && pwd)"
linux_build="$(cd "$2" && pwd)"
test_exe="$win_build/tests/app/win32/kw_win32_dialog_download_test.exe"
sim="$linux_build/tools/kestrelwing-sim"
cli_linux="$linux_build/cli/kestrelwing-cli"
work="$win_build/wine-dialog"

fail() {
    echo "wine-dialog: $*" >&2
    exit 1
}
[ -x "$test_exe" ] || fail "no $test_exe: build the windows preset first"
[ -x "$sim" ] && [ -x "$cli_linux" ] || fail "no Linux kestrelwing-sim or kestrelwing-cli in $linux_build"

rm -rf "$work/run"
mkdir -p "$work/run"
cd "$work/run"
exact_pid=""
slow_pid=""
xvfb_pid=""
cleanup() {
    for pid in $exact_pid $slow_pid; do kill "$pid" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
# Every Wine program of this prefix on the display, Wine's desktop included.
kw_start_xvfb "$work/run"
kw_wine_prefix "$work/prefix"
DISPLAY="$xvfb_display"
export DISPLAY

# Three segments from a configuration; every byte value. Then an image that
# takes the paced line some 20 s.
game="spiel-größe-ゲーム"
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7) % 256 for i in range(24576)))' >"$game.bin"
printf '[mapping]\n$0000 - $0FFF = $5000\n$1000 - $1FFF = $D000\n$2000 - $2FFF = $F000\n' >"$game.cfg"
"$cli_linux" build "$game.bin" -c "$game.cfg" -o expected.rom >/dev/null
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(131072)))' >large.rom

# start_cartridge NAME ARGS...: sets $pty and $sim_pid.
start_cartridge() {
    name="$1"
    shift
    kw_start_sim "$name.sim.out" "$sim" "$@" 2>"$name.sim.err" || true
    case "$pty" in
    /dev/pts/*) ;;
    *) fail "kestrelwing-sim printed no pseudo-terminal: $(cat "$name.sim.err")" ;;
    esac
}
start_cartridge exact --expect expected.rom --idle-timeout 60
exact_pid=$sim_pid
exact_pty=$pty
start_cartridge slow --line-rate 57600 --idle-timeout 60
slow_pid=$sim_pid
slow_pty=$pty

kw_wine_set_ports "COM5=$exact_pty" "COM6=$slow_pty"
kw_wine_session 120
kw_wine_unmanaged_windows
# Nothing may go anywhere but to these pseudo-terminals.
kw_wine_check_port COM5 "$exact_pty"
kw_wine_check_port COM6 "$slow_pty"
kw_wine_check_only "$exact_pty" "$slow_pty" || fail "a port maps elsewhere"

echo "== the Win32 dialog downloads to COM5, then cancels a download to COM6"
status=0
KESTRELWING_PORTS='COM5=\\.\COM5;COM6=\\.\COM6' \
    KW_DIALOG_BINARY="$(winepath -w "$game.bin")" KW_DIALOG_CONFIG="$(winepath -w "$game.cfg")" \
    KW_DIALOG_LARGE="$(winepath -w large.rom)" \
    timeout 180 wine "$test_exe" >dialog.out 2>&1 || status=$?
cat dialog.out
[ "$status" -eq 0 ] || fail "the dialog's download test failed ($status)"
exact_status=0
wait "$exact_pid" || exact_status=$?
exact_pid=""
[ "$exact_status" -eq 0 ] || fail "the cartridge did not get the image exactly: $(cat exact.sim.out)"
grep "expected.rom" exact.sim.out
