#!/bin/sh
# Builds the page and a Release command line, then prints the page's figures
# (bench/web_bench.py): size, buildImage time against the command line, start-up.
# Usage: web_bench.sh [RUNS]
set -eu
cd "$(dirname "$0")/.."
scripts/build-web.sh >/dev/null
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release --target kestrelwing-cli -j2 >/dev/null
python=python3
if ! python3 -c 'import selenium' 2>/dev/null; then
    python=$(PATH=/usr/bin:/bin command -v python3)
fi
export KESTRELWING_PORTS=""
export KW_CLI="$PWD/build/release/cli/kestrelwing-cli"
export KW_WEB_DIR="$PWD/build/web"
exec "$python" bench/web_bench.py "$@"
