#!/bin/sh
# Installs the Debian packages that building and testing need. Idempotent and
# quiet when everything is present.
set -eu

PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xauth python3
fonts-dejavu-core x11-apps netpbm
g++-mingw-w64-x86-64-posix wine wine64 fonts-wine googletest dpkg-dev file
qemu-system-x86 busybox-static
lintian appstream zsh fish"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "setup: installing$missing" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends --no-upgrade $missing >/dev/null
