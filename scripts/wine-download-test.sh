#!/bin/sh
# Downloads over Wine's serial emulation: the Windows kestrelwing-cli sends to
# COM5, which the Wine prefix maps to the pseudo-terminal of a Linux
# kestrelwing-sim, and the simulated cartridge checks that the bytes arrive
# exactly. Then a cartridge that stops reading (the download must fail within
# its bound, not hang) and one that hangs up mid-transfer (a write error too).
# Usage: wine-download-test.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -eu
test_name=wine-download
. "$(dirname "$0")/lib/wine-downloads.sh"
kw_downloads_setup "$1" "$2" cli/kestrelwing-cli.exe game
port=COM5

sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# start_cartridge NAME ARGS...: a simulated cartridge, the only port mapped.
start_cartridge() {
    kw_start_cartridge "$@"
    kw_wine_start "$work/prefix" 30 "" "" "$port=$pty"
}

# Runs the Windows command line's download of FILE... to the mapped port; its
# output goes to NAME.cli.out and .err.
download() {
    name="$1"
    shift
    KESTRELWING_PORTS="$port=\\\\.\\$port" timeout 120 wine "$program" download "$@" \
        -p "$port" -b 57600 -q >"$name.cli.out" 2>"$name.cli.err"
}

echo "== Wine download to $port"
start_cartridge exact --expect expected.rom --idle-timeout 60
status=0
download exact game.bin -c game.cfg || status=$?
sim_status=0
wait "$sim_pid" || sim_status=$?
sim_pid=""
[ "$status" -eq 0 ] || fail "download failed ($status): $(cat exact.cli.err)"
[ "$sim_status" -eq 0 ] || fail "the cartridge did not get the image exactly: $(cat exact.sim.out)"
tail -n +2 exact.sim.out

echo "== Wine download to a cartridge that stops reading"
start_cartridge stall --stall-after 4096 --idle-timeout 60
status=0
started=$(date +%s)
download stall large.rom --force || status=$?
seconds=$(($(date +%s) - started))
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
[ "$status" -eq 1 ] || fail "a stalled download ended with $status, not 1: $(cat stall.cli.err)"
grep -q "Error writing to comm port!" stall.cli.err ||
    fail "no write error reported: $(cat stall.cli.err)"
echo "failed after ${seconds} s, as it must:"
cat stall.cli.err

echo "== Wine download to a cartridge that hangs up"
start_cartridge hangup --hangup-after 4096 --idle-timeout 60
status=0
download hangup large.rom --force || status=$?
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
[ "$status" -eq 1 ] || fail "a download to a hung-up line ended with $status, not 1: $(cat hangup.cli.err)"
grep -q "Error writing to comm port!" hangup.cli.err ||
    fail "no write error reported: $(cat hangup.cli.err)"
cat hangup.cli.err
