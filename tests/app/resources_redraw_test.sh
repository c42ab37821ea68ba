#!/bin/sh
# The committed images are what make_resources.py draws today, and the icon
# theme's 16 and 32 px icons are the dialog's own, so they cannot drift apart.
# Usage: resources_redraw_test.sh RES_DIR WORK_DIR
set -eu
res="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
python3 "$res/make_resources.py" "$work"
python3 "$res/make_resources.py" --theme "$work/hicolor"
for f in icon128-16.png icon128-32.png clip130-running-man.png; do
    cmp "$res/$f" "$work/$f"
done
cmp "$res/icon128-16.png" "$work/hicolor/16x16/apps/kestrelwing.png"
cmp "$res/icon128-32.png" "$work/hicolor/32x32/apps/kestrelwing.png"
