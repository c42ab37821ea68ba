#!/bin/sh
# Installs what is missing, builds and runs every test: the whole suite once,
# under AddressSanitizer and UndefinedBehaviorSanitizer; the programs and their
# package; a short fuzzing run; the Windows build with its tests under Wine and
# downloads over Wine; downloads through real serial drivers in a virtual
# machine; the page in a headless browser. Prints the time of every stage.
set -eu
cd "$(dirname "$0")/.."

started=$(date +%s)
stage_started=$started
stage_name=""
times=""
# stage NAME: ends the stage before, if any, and starts NAME.
stage() {
    now=$(date +%s)
    if [ -n "$stage_name" ]; then
        times="$times$(printf '%6d s  %s' $((now - stage_started)) "$stage_name")
"
    fi
    stage_name="$1"
    stage_started=$now
    [ -n "$stage_name" ] && echo "== $stage_name"
    return 0
}
report() {
    failed_stage=$stage_name
    stage ""
    printf '\nstage times:\n%s%6d s  in all%s\n' "$times" $(($(date +%s) - started)) \
        "$([ "$1" -eq 0 ] || echo ", FAILED in: $failed_stage")"
}
trap 'report $?' EXIT

stage "setup"
scripts/setup.sh

stage "sanitizer build"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j2

# Most tests wait on pseudo-terminals at the line rate: they run side by side.
stage "sanitizer tests"
ctest --preset sanitize -j8 --timeout 120

stage "programs and package"
cmake --preset package >/dev/null
cmake --build --preset package -j2 --target all kestrelwing-cli-static
scripts/package-test.sh DEB build/package build/package/package-test

stage "fuzzing, ${KW_FUZZ_SECONDS:-30} s, the targets side by side"
scripts/fuzz.sh "${KW_FUZZ_SECONDS:-30}"

stage "windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j2

# One Wine start per test program.
stage "windows tests under Wine"
scripts/wine-run.sh build/windows/wineprefix cmd /c exit
ctest --preset windows -j4 --timeout 300
for prefix in wineprefix wineprefix-dialog; do
    WINEPREFIX="$PWD/build/windows/$prefix" wineserver -k 2>/dev/null || true
done

stage "downloads over Wine: command line and dialog"
scripts/wine-download-test.sh build/windows build/package
scripts/wine-dialog-test.sh build/windows build/package

stage "serial drivers in a virtual machine"
tests/vm/run.sh

stage "the page: WebAssembly builder and browser tests"
KW_CLI="$PWD/build/package/cli/kestrelwing-cli" scripts/test-web.sh

stage ""
