#!/bin/sh
# Builds the package of a build tree with CPack, unpacks it into a scratch
# root and runs the command line from there: --version, build and inspect.
# A Debian package must also pass lintian and its AppStream metainfo
# appstreamcli, both without a single error or warning.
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
        usr/share/man/man1/kestrelwing-cli.1.gz usr/share/man/man1/kestrelwing-sim.1.gz \
        usr/share/doc/kestrelwing/copyright usr/share/doc/kestrelwing/changelog.gz \
        usr/share/bash-completion/completions/kestrelwing-cli \
        usr/share/zsh/vendor-completions/_kestrelwing-cli \
        usr/share/fish/vendor_completions.d/kestrelwing-cli.fish; do
        [ -e "$work/root/$f" ] || fail "$f is not in the package"
    done
    version="$(dpkg-deb -f "$deb" Version)"
    zcat "$work/root/usr/share/doc/kestrelwing/changelog.gz" | head -n 1 | grep -q "($version)" ||
        fail "the changelog's newest entry is not $version"
    if [ -e "$build/app/Kestrelwing" ]; then
        for f in usr/bin/Kestrelwing usr/share/applications/kestrelwing.desktop \
            usr/share/man/man1/Kestrelwing.1.gz usr/share/man/man1/kestrelwing.1.gz \
            usr/share/icons/hicolor/scalable/apps/kestrelwing.svg \
            usr/share/doc/kestrelwing/user-guide.html; do
            [ -e "$work/root/$f" ] || fail "$f is not in the package"
        done
        for size in 16 22 24 32 48 64 128 256; do
            icon="$work/root/usr/share/icons/hicolor/${size}x$size/apps/kestrelwing.png"
            file "$icon" | grep -q "$size x $size" || fail "no $size px icon"
        done
        dpkg-deb -f "$deb" Depends | grep -q 'qt6-qpa-plugins' ||
            fail "the dialog's window-system plug-ins are no dependency"
        metainfo="$work/root/usr/share/metainfo/org.kestrelwing.Kestrelwing.metainfo.xml"
        grep -q "<release version=\"$version\"" "$metainfo" ||
            fail "the metainfo's releases lack $version"
        # --strict: infos fail too, only pedantic hints pass.
        appstreamcli validate --no-net --strict "$metainfo" >"$work/appstream.log" 2>&1 ||
            { cat "$work/appstream.log" >&2; fail "appstreamcli validate finds faults in the metainfo"; }
    fi
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
        { cat "$work/lintian.log" >&2; fail "lintian finds errors or warnings in $deb"; }
    # The installed bash completion registers itself and answers.
    bash -c 'source "$1" && complete -p kestrelwing-cli >/dev/null &&
        COMP_WORDS=(kestrelwing-cli insp) COMP_CWORD=1 && _kestrelwing_cli &&
        [ "${COMPREPLY[*]}" = inspect ]' bash \
        "$work/root/usr/share/bash-completion/completions/kestrelwing-cli" ||
        fail "the installed bash completion does not complete kestrelwing-cli"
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
