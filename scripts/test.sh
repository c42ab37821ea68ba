#!/bin/sh
# Installs what is missing, builds and runs every test: the whole suite once,
# under AddressSanitizer and UndefinedBehaviorSanitizer; the programs and their
# package; a short fuzzing run; the Windows build with its tests under Wine and
# downloads over Wine; downloads through real serial drivers in a virtual
# machine; the page in a headless browser. Prints the time of every stage.
#
# Stages that mostly wait (tests at the line rate, the virtual machine, Wine)
# run beside the builds after them, which need the two cores, and the programs
# build beside the sanitizer build; each such stage writes to a log of its own
# under build/test-logs, shown in full when it fails.
set -eu
cd "$(dirname "$0")/.."

logs=build/test-logs
started=$(date +%s)
rm -rf "$logs"
mkdir -p "$logs"

# stage NAME COMMAND...: runs in the foreground, timed.
stage() {
    name=$1
    shift
    echo "== $name"
    from=$(date +%s)
    "$@"
    echo "$(($(date +%s) - from)) $name" >>"$logs/times"
}

# beside NAME COMMAND...: starts in the background, timed, output to a log.
beside() {
    name=$1
    shift
    echo "== $name (beside the next stage)"
    # No "||" here: under one, "set -e" would not stop the stage at its
    # first failing step.
    (
        from=$(date +%s)
        trap 'echo "$(($(date +%s) - from)) $name" >>"$logs/times"' EXIT
        "$@" >"$logs/$name.log" 2>&1
    ) &
    echo "$!" >"$logs/$name.pid"
}

# finish NAME: waits for a background stage; its log when it failed.
finish() {
    pid=$(cat "$logs/$1.pid")
    rm "$logs/$1.pid"
    if wait "$pid"; then
        echo "== $1: passed"
    else
        echo "== $1: FAILED; its output:" >&2
        cat "$logs/$1.log" >&2
        failures="$failures $1"
    fi
}

report() {
    # A failed stage does not leave those beside it running on: they would
    # outlive the run, writing into a tree that may be gone.
    for pidfile in "$logs"/*.pid; do
        [ -f "$pidfile" ] && finish "$(basename "$pidfile" .pid)"
    done
    echo
    echo "stage times (seconds; stages beside others overlap):"
    [ -f "$logs/times" ] && awk '{ printf "%6d  ", $1; $1 = ""; print substr($0, 2) }' "$logs/times"
    printf '%6d  in all\n' $(($(date +%s) - started))
}
trap report EXIT
failures=""

stage setup scripts/setup.sh

# Each tree's configuring runs mostly on one core: all of them side by side.
configure_all() {
    pids=""
    for preset in sanitize package windows fuzz; do
        cmake --preset "$preset" >"$logs/configure-$preset.log" 2>&1 &
        pids="$pids $!"
    done
    status=0
    for pid in $pids; do wait "$pid" || status=1; done
    [ "$status" -eq 0 ] || { cat "$logs"/configure-*.log >&2; return 1; }
}
stage "configure the builds" configure_all

# Beside the sanitizer build, whose last large files leave a core free.
beside "programs build" cmake --build --preset package -j2 --target all kestrelwing-cli-static

stage "sanitizer build" cmake --build --preset sanitize -j2

# Most tests wait on pseudo-terminals at the line rate: side by side, beside
# the builds after this one.
beside "sanitizer tests" ctest --preset sanitize -j6 --timeout 120

finish "programs build"
package_and_vm() {
    scripts/package-test.sh DEB build/package build/package/package-test
    tests/vm/run.sh
}
beside "package and serial drivers in a virtual machine" package_and_vm

stage "windows build" cmake --build --preset windows -j2

# One Wine start per test program.
windows_tests() {
    # Wine makes one prefix; the tests' others are copies of it.
    template=build/windows/wineprefix-template
    scripts/wine-run.sh "$template" cmd /c exit
    WINEPREFIX="$PWD/$template" wineserver -k 2>/dev/null || true
    WINEPREFIX="$PWD/$template" wineserver -w
    export KW_WINE_TEMPLATE="$PWD/$template"
    scripts/wine-run.sh build/windows/wineprefix cmd /c exit
    ctest --preset windows -j4 --timeout 300
    for prefix in wineprefix wineprefix-dialog; do
        WINEPREFIX="$PWD/build/windows/$prefix" wineserver -k 2>/dev/null || true
    done
    scripts/wine-download-test.sh build/windows build/package
    scripts/wine-dialog-test.sh build/windows build/package
}
beside "windows tests and downloads under Wine" windows_tests

# The browser tests wait on the line's pace and leave part of the cores
# idle: the fuzzers take it at the lowest priority, so as not to slow the
# page's timing. Each target its standard number of inputs, however long that
# takes; KW_FUZZ_SECONDS fuzzes each for that long instead.
beside "fuzzing" nice -n 19 scripts/fuzz.sh "${KW_FUZZ_SECONDS:---inputs}"
stage "the page: WebAssembly builder and browser tests" \
    env KW_CLI="$PWD/build/package/cli/kestrelwing-cli" scripts/test-web.sh
finish "fuzzing"
finish "sanitizer tests"
finish "package and serial drivers in a virtual machine"
finish "windows tests and downloads under Wine"

[ -z "$failures" ] || { echo "FAILED:$failures" >&2; exit 1; }
