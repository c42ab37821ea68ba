# Sourced by the downloads over Wine (wine-download-test.sh,
# wine-dialog-test.sh): a Windows program of the Windows build sends to Linux
# kestrelwing-sim cartridges on pseudo-terminals, which Wine ports map to.
lib="$(cd "$(dirname "$0")/lib" && pwd)"
. "$lib/wine.sh"
. "$lib/sim.sh"

# fail TEXT: ends the test, its name ($test_name) first.
fail() {
    echo "$test_name: $*" >&2
    exit 1
}

# kw_downloads_setup WINDOWS_BUILD_DIR LINUX_BUILD_DIR PROGRAM GAME: checks for
# PROGRAM (a path in the Windows build) and the Linux kestrelwing-sim and
# kestrelwing-cli, sets program, sim and work (WINDOWS_BUILD_DIR/$test_name),
# takes the Wine prefix work/prefix and enters a fresh work/run with samples:
# GAME.bin and GAME.cfg, three segments with every byte value (0x0A, 0x0D,
# 0x11, 0x13 and 0x1A among them), the image the Linux command line makes of
# them (expected.rom), and large.rom, more than a pseudo-terminal buffers
# (tens of KiB): a pattern, not an image, sent with --force.
kw_downloads_setup() {
    _kw_win_build="$(cd "$1" && pwd)"
    _kw_linux_build="$(cd "$2" && pwd)"
    program="$_kw_win_build/$3"
    sim="$_kw_linux_build/tools/kestrelwing-sim"
    _kw_cli="$_kw_linux_build/cli/kestrelwing-cli"
    work="$_kw_win_build/$test_name"
    [ -x "$program" ] || fail "no $program: build the windows preset first"
    [ -x "$sim" ] && [ -x "$_kw_cli" ] || fail "no Linux kestrelwing-sim or kestrelwing-cli in $2"
    rm -rf "$work/run"
    mkdir -p "$work/run"
    cd "$work/run"
    python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7) % 256 for i in range(24576)))' >"$4.bin"
    printf '[mapping]\n$0000 - $0FFF = $5000\n$1000 - $1FFF = $D000\n$2000 - $2FFF = $F000\n' >"$4.cfg"
    "$_kw_cli" build "$4.bin" -c "$4.cfg" -o expected.rom >/dev/null
    python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(131072)))' >large.rom
    kw_wine_prefix "$work/prefix"
}

# kw_start_cartridge NAME ARGS...: starts kestrelwing-sim ARGS... with its
# output in NAME.sim.out and NAME.sim.err; sets pty and sim_pid.
kw_start_cartridge() {
    _kw_name="$1"
    shift
    kw_start_sim "$_kw_name.sim.out" "$sim" "$@" 2>"$_kw_name.sim.err" ||
        fail "no pseudo-terminal from kestrelwing-sim: $(cat "$_kw_name.sim.err")"
}
