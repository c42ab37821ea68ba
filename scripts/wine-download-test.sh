#!/bin/sh
# Downloads over Wine's serial emulation: the Windows kestrelwing-cli sends to
# COM5, which the Wine prefix maps to the pseudo-terminal of a Linux
# kestrelwing-sim, and the simulated cartridge checks that the bytes arrive
# exactly. Then a cartridge that stops reading (the download must fail within
# its bound, not hang) and one that hangs up mid-transfer (a write error too).
# Usage: wine-download-test.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -eu
scripts="$(cd "$(dirname "$0")" && pwd)"
. "$scripts/wine-env.sh"
. "$scripts/sim-start.sh"
win_build="$(cd "$1" && pwd)"
linux_build="$(cd "$2" && pwd)"
cli_exe="$win_build/cli/kestrelwing-cli.exe"
sim="$linux_build/tools/kestrelwing-sim"
cli_linux="$linux_build/cli/kestrelwing-cli"
work="$win_build/wine-download"
port=COM5

fail() {
    echo "wine-download: $*" >&2
    exit 1
}
[ -x "$cli_exe" ] || fail "no $cli_exe: build the windows preset first"
[ -x "$sim" ] && [ -x "$cli_linux" ] || fail "no Linux kestrelwing-sim or kestrelwing-cli in $linux_build"

rm -rf "$work/run"
mkdir -p "$work/run"
cd "$work/run"
kw_wine_prefix "$work/prefix"

sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# Starts the simulated cartridge with the given options and maps the port to
# its pseudo-terminal; sets $pty. Output goes to NAME.sim.out and .err.
start_cartridge() {
    name="$1"
    shift
    kw_start_sim "$name.sim.out" "$sim" "$@" 2>"$name.sim.err" || true
    case "$pty" in
    /dev/pts/*) ;;
    *) fail "kestrelwing-sim printed no pseudo-terminal: $(cat "$name.sim.err")" ;;
    esac
    kw_wine_set_ports "$port=$pty"
    kw_wine_session 30
    # Nothing may go anywhere but to this pseudo-terminal.
    kw_wine_check_port "$port" "$pty"
    kw_wine_check_only "$pty" || fail "a port maps elsewhere"
}

# Runs the Windows command line's download of FILE... to the mapped port; its
# output goes to NAME.cli.out and .err.
download() {
    name="$1"
    shift
    KESTRELWING_PORTS="$port=\\\\.\\$port" timeout 120 wine "$cli_exe" download "$@" \
        -p "$port" -b 57600 -q >"$name.cli.out" 2>"$name.cli.err"
}

# A cartridge with three segments; every byte value, so 0x0A, 0x0D, 0x11,
# 0x13 and 0x1A are among them.
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7) % 256 for i in range(24576)))' >game.bin
printf '[mapping]\n$0000 - $0FFF = $5000\n$1000 - $1FFF = $D000\n$2000 - $2FFF = $F000\n' >game.cfg
"$cli_linux" build game.bin -c game.cfg -o expected.rom >/dev/null
# More than a pseudo-terminal buffers (tens of KiB), sent unchanged: a
# pattern, not an image, hence --force.
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(131072)))' >large.rom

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
