#!/bin/sh
# Builds the page and serves it on localhost (a secure context, as Web Serial
# needs), printing the address to open in Chrome, Edge or Opera. Ctrl+C ends it.
# Usage: run-web.sh [PORT]   (default 8000)
set -eu
cd "$(dirname "$0")/.."
scripts/build-web.sh >/dev/null
exec python3 scripts/serve-web.py --port "${1:-8000}" build/web
