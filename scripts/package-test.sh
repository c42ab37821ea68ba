#!/bin/sh
# Builds the package of a build tree with CPack, unpacks it into a scratch
# root and runs the command line from there: --version, build and inspect.
# Usage: package-test.sh DEB|ZIP BUILD_DIR WORK_DIR
set -eu
generator="$1"
build="$(cd "$2" && pwd)"
work="$3"
scripts="$(cd "$(dirname "$0")" && pwd)"

fail() {
    echo "package-test: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/root"
work="$(cd "$work" && pwd)"
cpack --config "$build/CPackConfig.cmake" -G "$generator" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }

# A fixed-layout binary: 8192 bytes, every byte value, 0x0A and 0x0D included;
# named in two scripts, which no single Windows ANSI code page holds.
game="spiel-größe-ゲーム"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 256 for i in range(8192)))' >"$work/$game.bin"

case "$generator" in
DEB)
    deb="$(ls "$work"/out/*.deb)"
    [ "$(dpkg-deb -f "$deb" Package)" = kestrelwing ] || fail "package name is not kestrelwing"
    dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no shared-library dependencies in $deb"
    dpkg -x "$deb" "$work/root"
    bin="$work/root/usr/bin"
    for f in usr/bin/kestrelwing-cli usr/bin/kestrelwing-sim \
        usr/share/man/man1/kestrelwing-cli.1 usr/share/man/man1/kestrelwing-sim.1; do
        [ -e "$work/root/$f" ] || fail "$f is not in the package"
    done
    if [ -e "$build/app/Kestrelwing" ]; then
        for f in usr/bin/Kestrelwing usr/share/applications/kestrelwing.desktop \
            usr/share/icons/hicolor/32x32/apps/kestrelwing.png \
            usr/share/doc/kestrelwing/user-guide.html; do
            [ -e "$work/root/$f" ] || fail "$f is not in the package"
        done
    fi
    run() { "$bin/$@"; }
    ;;
ZIP)
    python3 -m zipfile -e "$work"/out/*.zip "$work/root"
    bin="$(dirname "$(find "$work/root" -name kestrelwing-cli.exe)")"
    for f in kestrelwing-cli.exe Kestrelwing.exe user-guide.html screenshot.png; do
        [ -f "$bin/$f" ] || fail "$f is not beside kestrelwing-cli.exe in the zip"
    done
    run() {
        program="$1"
        shift
        "$scripts/wine-run.sh" "$build/wineprefix" "$bin/$program.exe" "$@"
    }
    ;;
*) fail "unknown generator $generator" ;;
esac

cd "$work"
run kestrelwing-cli --version | grep -q "^kestrelwing-cli [0-9]" || fail "--version"
run kestrelwing-cli build "$game.bin" -o "$game.rom" >build.out || fail "build"
run kestrelwing-cli inspect "$game.rom" >inspect.out || fail "inspect"
[ -s "$game.rom" ] || fail "no image written"
echo "package-test: $generator package installs and runs"
