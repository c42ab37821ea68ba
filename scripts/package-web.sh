#!/bin/sh
# Packs the page for hosting: builds build/web and zips it as
# kestrelwing-web-VERSION.zip (one folder of that name inside), VERSION being
# the project's. The zip is checked to hold what the page needs to start.
# Usage: package-web.sh [OUTPUT_DIR]   (default build)
set -eu
cd "$(dirname "$0")/.."
out=${1:-build}
version=$(sed -n 's/^project(Kestrelwing VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package-web: no version in CMakeLists.txt" >&2; exit 1; }
scripts/build-web.sh >/dev/null
mkdir -p "$out"
zip="$out/kestrelwing-web-$version.zip"
python3 - build/web "kestrelwing-web-$version" "$zip" <<'PY'
import os, sys, zipfile
folder, top, zip_path = sys.argv[1:]
# Fixed times and order, so the same build gives the same zip.
with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(base, name)
            info = zipfile.ZipInfo(os.path.join(top, os.path.relpath(path, folder)),
                                   date_time=(2024, 1, 1, 0, 0, 0))
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read())
    names = set(z.namelist())
for need in ("index.html", "sw.js", "manifest.webmanifest", "js/start.js", "js/main.js",
             "js/kestrelwing-builder.js", "js/kestrelwing-builder.wasm"):
    if os.path.join(top, need) not in names:
        sys.exit("package-web: %s is not in %s" % (need, zip_path))
PY
echo "$zip"
