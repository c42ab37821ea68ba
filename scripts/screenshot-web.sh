#!/bin/sh
# Builds the page and saves its picture to docs/screenshot-web.png (or FILE).
# Usage: screenshot-web.sh [FILE]
set -eu
caller=$(pwd)
cd "$(dirname "$0")/.."
case ${1:-} in
    "") out=$PWD/docs/screenshot-web.png ;;
    /*) out=$1 ;;
    *) out=$caller/$1 ;;
esac
scripts/build-web.sh >/dev/null
python=python3
if ! python3 -c 'import selenium' 2>/dev/null; then
    python=$(PATH=/usr/bin:/bin command -v python3)
fi
KW_WEB_DIR="$PWD/build/web" KESTRELWING_PORTS="" exec "$python" scripts/screenshot-web.py "$out"
