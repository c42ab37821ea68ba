#!/bin/sh
# The committed icon and clip files are exactly what app/res/make_resources.py
# draws. Usage: check-resources.sh SCRATCH_DIR
set -eu
res="$(cd "$(dirname "$0")/../app/res" && pwd)"
rm -rf "$1"
mkdir -p "$1"
python3 "$res/make_resources.py" "$1"
status=0
for f in icon128-32.png icon128-16.png clip130-running-man.png icon128.ico \
    clip130-running-man.avi clip130-running-man-64.png; do
    cmp -s "$1/$f" "$res/$f" || {
        echo "check-resources: app/res/$f differs from what make_resources.py draws" >&2
        status=1
    }
done
exit $status
