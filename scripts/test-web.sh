#!/bin/sh
# The page's tests: builds the page (build-web.sh) and the native command line
# to compare with, then runs tests/web: the modules under Node, the page in
# headless Chromium. Installs Debian's chromium, chromium-driver and
# python3-selenium when missing.
# Usage: test-web.sh [TEST_NAME...]   (e.g. test_download.DownloadTest)
set -eu
cd "$(dirname "$0")/.."

scripts/setup.sh web

scripts/build-web.sh >/dev/null
# The command line the page is compared with (KW_CLI names one already built);
# only its own target, as other builds may share the machine's two cores.
if [ -z "${KW_CLI:-}" ]; then
    [ -f build/debug/build.ninja ] || cmake --preset debug >/dev/null
    cmake --build --preset debug --target kestrelwing-cli -j2 >/dev/null
    KW_CLI="$PWD/build/debug/cli/kestrelwing-cli"
fi

export KW_WEB_DIR="$PWD/build/web"
# The scripts that need no browser, as built, under Node's test runner (Node
# comes with emscripten).
node --test tests/web/

# Selenium comes from Debian, for Debian's interpreter: another python3 first
# on the PATH may not see it.
python=python3
if ! python3 -c 'import selenium' 2>/dev/null; then
    python=$(PATH=/usr/bin:/bin command -v python3)
fi
# No test probes a real serial port.
export KESTRELWING_PORTS=""
export KW_CLI
# Two processes take the test classes in turn, each with one browser (named
# tests run in one): Chromium keeps about 1.7 of the 2 cores busy so.
exec "$python" tests/web/run.py --jobs "${KW_WEB_JOBS:-2}" "$@"
