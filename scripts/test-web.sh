#!/bin/sh
# The page's tests: builds the page (build-web.sh) and the native command line
# to compare with, then runs tests/web: the modules under Node, the page in
# headless Chromium. Installs Debian's chromium, chromium-driver and
# python3-selenium when missing.
# Usage: test-web.sh [TEST_NAME...]   (e.g. test_download.DownloadTest)
set -eu
cd "$(dirname "$0")/.."

PACKAGES="chromium chromium-driver python3-selenium cmake ninja-build g++ libcli11-dev"
missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -n "$missing" ]; then
    echo "test-web: installing$missing" >&2
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq >/dev/null
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends --no-upgrade $missing >/dev/null
fi

scripts/build-web.sh >/dev/null
# The command line the page is compared with; only its own target, as other
# builds may share the machine's two cores.
[ -f build/debug/build.ninja ] || cmake --preset debug >/dev/null
cmake --build --preset debug --target kestrelwing-cli -j2 >/dev/null

# The rules that need no browser, under Node's test runner (Node comes with
# emscripten).
node --test tests/web/

# Selenium comes from Debian, for Debian's interpreter: another python3 first
# on the PATH may not see it.
python=python3
if ! python3 -c 'import selenium' 2>/dev/null; then
    python=$(PATH=/usr/bin:/bin command -v python3)
fi
# No test probes a real serial port.
export KESTRELWING_PORTS=""
export KW_CLI="$PWD/build/debug/cli/kestrelwing-cli"
export KW_WEB_DIR="$PWD/build/web"
exec "$python" tests/web/run.py "$@"
