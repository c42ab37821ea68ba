#!/bin/sh
# Builds what the test guest boots: the kernel of Debian's current
# linux-image-*-amd64 package (downloaded and unpacked once, never installed)
# and an initramfs with busybox, the static kestrelwing-cli, the USB serial
# modules and the test images.
# Usage: tests/vm/build-guest.sh STATIC_CLI OUT_DIR
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
cli="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
out="$2"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

kernel_dir="$out/kernel"
if [ ! -f "$kernel_dir/unpacked" ]; then
    rm -rf "$kernel_dir"
    mkdir -p "$kernel_dir"
    pkg=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
    [ -n "$pkg" ] || { echo "build-guest: no linux-image-*-amd64 package known to apt" >&2; exit 1; }
    echo "build-guest: fetching $pkg" >&2
    (cd "$kernel_dir" && apt-get download -qq "$pkg" >/dev/null 2>&1)
    dpkg-deb -x "$kernel_dir"/linux-image-*.deb "$kernel_dir/root"
    rm -f "$kernel_dir"/linux-image-*.deb
    touch "$kernel_dir/unpacked"
fi
version=$(ls "$kernel_dir/root/lib/modules")
cp "$kernel_dir/root/boot/vmlinuz-$version" "$out/vmlinuz"

root="$out/initramfs"
rm -rf "$root"
mkdir -p "$root/bin" "$root/proc" "$root/sys" "$root/dev" "$root/data"
cp /bin/busybox "$root/bin/busybox"
cp "$cli" "$root/bin/kestrelwing-cli"
cp "$here/guest/init" "$root/init"
cp "$here/guest/guest-loop" "$here/guest/guest-lib" "$root/bin/"

# The USB host controller and the FTDI driver with what they need, in load order.
mods="$root/lib/modules/$version"
for m in usb/common/usb-common usb/core/usbcore usb/host/xhci-hcd usb/host/xhci-pci \
         usb/serial/usbserial usb/serial/ftdi_sio; do
    mkdir -p "$mods/kernel/drivers/$(dirname "$m")"
    cp "$kernel_dir/root/lib/modules/$version/kernel/drivers/$m.ko" \
        "$mods/kernel/drivers/$(dirname "$m")/"
done
busybox depmod -b "$root" "$version"

# Images: a short one (a full chunk and a part) for the runs at every rate and
# a long one for the line-paced and fault runs.
if [ ! -f "$out/data/prefill.bin" ]; then
    mkdir -p "$out/data"
    head -c 1024 /dev/urandom >"$out/data/short.bin"
    printf '[mapping]\n$0000 - $01FF = $5000\n' >"$out/data/short.cfg"
    head -c 32768 /dev/urandom >"$out/data/long.bin"
    KESTRELWING_PORTS= "$cli" build "$out/data/short.bin" -c "$out/data/short.cfg" \
        -o "$out/data/short.rom" >/dev/null
    KESTRELWING_PORTS= "$cli" build "$out/data/long.bin" -o "$out/data/long.rom" >/dev/null
    # More than the host's pseudo-terminal and the simulator's read-ahead
    # hold (about 24 KB): written first, it leaves the line backed up.
    head -c 32768 /dev/urandom >"$out/data/prefill.bin"
fi
cp "$out/data/short.rom" "$out/data/long.rom" "$out/data/prefill.bin" "$root/data/"

(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) >"$out/initramfs.cpio"
