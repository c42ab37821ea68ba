#!/bin/sh
# Installs the Debian packages that building and testing need, and for the
# page's tests the npm packages that Debian lacks (tests/web/package.json).
# Idempotent and quiet when everything is present.
#   scripts/setup.sh demo   what the command-line demo needs (compiler, CMake,
#                           Ninja, CLI11, Python)
#   scripts/setup.sh web    what the page and its browser tests need besides
#   scripts/setup.sh        everything the tests need
set -eu

DEMO_PACKAGES="cmake ninja-build g++ libcli11-dev python3"

WEB_PACKAGES="emscripten node-acorn chromium chromium-driver python3-selenium"

TEST_PACKAGES="clang libclang-rt-14-dev pkg-config
libgtest-dev libgmock-dev libbenchmark-dev
qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xauth
fonts-dejavu-core x11-apps netpbm xdotool
g++-mingw-w64-x86-64-posix wine wine64 fonts-wine googletest dpkg-dev file
qemu-system-x86 busybox-static
lintian appstream zsh fish tmux"

case "${1:-all}" in
    demo) PACKAGES="$DEMO_PACKAGES" web=false ;;
    web) PACKAGES="$DEMO_PACKAGES $WEB_PACKAGES" web=true ;;
    all) PACKAGES="$DEMO_PACKAGES $WEB_PACKAGES $TEST_PACKAGES" web=true ;;
    *) echo "usage: $0 [demo|web]" >&2; exit 2 ;;
esac
# npm comes with some builds of Node; Debian's own Node needs Debian's npm.
if $web && ! command -v npm >/dev/null 2>&1; then PACKAGES="$PACKAGES npm"; fi

# The page tests' npm packages, exactly as locked, into tests/web/node_modules
# when missing or installed from another lock.
web_npm() {
    dir="$(dirname "$0")/../tests/web"
    cmp -s "$dir/package-lock.json" "$dir/node_modules/.kw-package-lock.json" && return 0
    echo "setup: npm ci in tests/web" >&2
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$dir/package-lock.json" "$dir/node_modules/.kw-package-lock.json"
}

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -z "$missing" ]; then
    if $web; then web_npm; fi
    exit 0
fi

echo "setup: installing$missing" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends --no-upgrade $missing >/dev/null
if $web; then web_npm; fi
