# Sourced by run-dialog.sh and screenshot.sh, which show the dialog of either
# system with a simulated cartridge as its COM1.

# kw_build_dialog BUILD_DIR [windows]: kestrelwing-sim in BUILD_DIR (the
# release preset's tree, configured when new) and the dialog: the Linux one
# there, or Kestrelwing.exe in build/windows. Installs what is missing first.
kw_build_dialog() {
    scripts/setup.sh
    [ -f "$1/build.ninja" ] || cmake --preset release >/dev/null
    if [ "${2:-}" = windows ]; then
        cmake --build "$1" --target kestrelwing-sim -j2
        [ -f build/windows/build.ninja ] || cmake --preset windows >/dev/null
        cmake --build build/windows --target Kestrelwing -j2
    else
        cmake --build "$1" --target Kestrelwing kestrelwing-sim -j2
    fi
}

