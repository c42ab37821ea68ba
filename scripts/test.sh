#!/bin/sh
# Installs what is missing, builds and runs every test: the normal build, the
# sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer), a short
# fuzzing run on the seed corpora, the Windows build under Wine and downloads
# through real serial drivers in a virtual machine.
set -eu
cd "$(dirname "$0")/.."

scripts/setup.sh

for preset in debug sanitize; do
    echo "== $preset build and tests"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j2
    ctest --preset "$preset" -j2 --timeout 120
done

echo "== fuzzing, ${KW_FUZZ_SECONDS:-30} s per target"
scripts/fuzz.sh "${KW_FUZZ_SECONDS:-30}"

# ---- Windows: cross build with MinGW-w64, its tests under Wine, and downloads
# from the Windows command line and from the Win32 dialog over Wine's serial
# emulation to kestrelwing-sim of the debug build. About 5 minutes on 2 cores.
echo "== windows cross build, tests under Wine, download over Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows -j2
# The tests' Wine prefix first: CTest lists the test cases through Wine.
scripts/wine-run.sh build/windows/wineprefix cmd /c exit
# Wine now and then fails to start a program (no output at all). Listing the
# test cases runs each test program once and keeps what it got: up to three
# listings, so that one such start does not end the run. Then a test gets up
# to three starts; a real failure fails them all.
for try in 1 2 3; do
    ctest --preset windows -N >/dev/null 2>&1 && break
done
ctest --preset windows -j2 --timeout 120 --repeat until-pass:3
for prefix in wineprefix wineprefix-dialog; do
    WINEPREFIX="$PWD/build/windows/$prefix" wineserver -k 2>/dev/null || true
done
scripts/wine-download-test.sh build/windows build/debug
scripts/wine-dialog-test.sh build/windows build/debug

# ---- Real serial drivers (8250 and ftdi_sio) in a QEMU guest; about 2 minutes.
echo "== serial drivers in a virtual machine"
tests/vm/run.sh
