#!/bin/sh
# The Win32 dialog's real downloads over Wine's serial emulation, on a virtual
# display, in a prefix of its own: COM5 maps to the pseudo-terminal of a Linux
# kestrelwing-sim that checks that the image arrives byte for byte; COM6 to one
# that takes bytes at the line rate, for a download that is cancelled. The
# files are named in two scripts.
# Usage: wine-dialog-test.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -eu
test_name=wine-dialog
. "$(dirname "$0")/lib/wine-downloads.sh"
. "$lib/xvfb.sh"
game="spiel-größe-ゲーム"
kw_downloads_setup "$1" "$2" tests/app/win32/kw_win32_dialog_download_test.exe "$game"

exact_pid=""
slow_pid=""
xvfb_pid=""
cleanup() {
    for pid in $exact_pid $slow_pid; do kill "$pid" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# One that checks the image arrives byte for byte; one that takes the paced
# line some 20 s for large.rom.
kw_start_cartridge exact --expect expected.rom --idle-timeout 60
exact_pid=$sim_pid
exact_pty=$pty
kw_start_cartridge slow --line-rate 57600 --idle-timeout 60
slow_pid=$sim_pid
slow_pty=$pty

# Every Wine program of this prefix on the display, Wine's desktop included.
kw_start_xvfb "$work/run"
kw_wine_start "$work/prefix" 120 "$xvfb_display" virtual "COM5=$exact_pty" "COM6=$slow_pty"

echo "== the Win32 dialog downloads to COM5, then cancels a download to COM6"
status=0
KESTRELWING_PORTS='COM5=\\.\COM5;COM6=\\.\COM6' \
    KW_DIALOG_BINARY="$(winepath -w "$game.bin")" KW_DIALOG_CONFIG="$(winepath -w "$game.cfg")" \
    KW_DIALOG_LARGE="$(winepath -w large.rom)" \
    timeout 180 wine "$program" >dialog.out 2>&1 || status=$?
cat dialog.out
[ "$status" -eq 0 ] || fail "the dialog's download test failed ($status)"
exact_status=0
wait "$exact_pid" || exact_status=$?
exact_pid=""
[ "$exact_status" -eq 0 ] || fail "the cartridge did not get the image exactly: $(cat exact.sim.out)"
grep "expected.rom" exact.sim.out
