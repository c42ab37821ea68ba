#!/bin/sh
# Builds the page into build/web: the image builder and serial's portable
# core compiled to WebAssembly with Debian's emscripten, the page's files, its
# icons and a service worker that lists them. Installs the Debian packages it
# needs first (idempotent, quiet when they are present).
# Usage: build-web.sh [OUTPUT_DIR]   (default build/web)
set -eu
cd "$(dirname "$0")/.."
out=${1:-build/web}

scripts/setup.sh web

# The optimizer that runs at link time needs Debian's acorn module. The
# package's own system library cache is kept (a new EM_CACHE would be empty
# and frozen).
mkdir -p build
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
emcmake cmake --preset web >build/web-configure.log 2>&1 ||
    { cat build/web-configure.log >&2; rm -f build/web-configure.log; exit 1; }
rm -f build/web-configure.log
cmake --build --preset web -j2 >build/web-build.log 2>&1 ||
    { cat build/web-build.log >&2; rm -f build/web-build.log; exit 1; }
rm -f build/web-build.log
wasm=build/web-wasm/web

rm -rf "$out"
mkdir -p "$out/js" "$out/icons"
cp web/index.html web/style.css web/manifest.webmanifest "$out/"
cp web/js/*.js "$out/js/"
cp "$wasm/kestrelwing-builder.js" "$wasm/kestrelwing-builder.wasm" "$out/js/"
# The desktop's icon, drawn by the same script at the sizes a web app needs;
# and a maskable one that a phone may crop to any shape: the icon within the
# safe zone's circle (radius 40 %), on the page's own face colour.
python3 - "$out/icons" <<'PY'
import os, sys
sys.path.insert(0, os.path.join("app", "res"))
import make_resources as r
for size in (192, 512):
    r.write_icon(os.path.join(sys.argv[1], "kestrelwing-%d.png" % size), size)
size, inner = 512, 512 * 9 // 16  # a square of side 9/16 fits a circle of radius 0.4
icon = r.draw_icon(inner)
canvas = r.Canvas(size, size, r.CLEAR)
at = (size - inner) // 2
for y, row in enumerate(icon.pixels):
    canvas.pixels[at + y][at:at + inner] = row
# The icon's palette with its clear entry made opaque: the face colour.
palette = [(244, 245, 247)] + r.PALETTE[1:]
r.write_png(os.path.join(sys.argv[1], "kestrelwing-maskable-512.png"), size, size, 3, 4,
            [r.pack_4bit(row) for row in canvas.pixels],
            [(b"PLTE", b"".join(bytes(rgb) for rgb in palette))])
PY

# The service worker keeps every file of this build, under a name that
# changes with their content.
files=$(cd "$out" && find . -type f ! -name sw.js | sed 's|^\./||' | LC_ALL=C sort)
version=$(cd "$out" && cat $files | sha256sum | cut -c1-12)
list="\"./\""
for f in $files; do list="$list, \"$f\""; done
sed -e "s|@VERSION@|$version|" -e "s|@FILES@|$list|" web/sw.js >"$out/sw.js"
echo "build-web: $out (version $version)"
