#!/bin/sh
# Downloads through real Linux serial drivers: the static kestrelwing-cli in a
# QEMU guest (software emulation, no KVM needed) sends to kestrelwing-sim on the
# host through the 8250 driver of an emulated 16550 and the ftdi_sio driver of
# an emulated FTDI USB adapter. About two minutes on 2 cores, two boots.
# Usage: tests/vm/run.sh [NAME_FILTER]   (runs the scenarios whose name has it)
set -eu
cd "$(dirname "$0")/../.."

scripts/setup.sh
[ -f build/package/build.ninja ] || cmake --preset package >/dev/null
cmake --build --preset package -j2 --target kestrelwing-cli-static kestrelwing-sim
tests/vm/build-guest.sh build/package/cli/kestrelwing-cli-static build/vm
# The guest's ports are its own; nothing here may open a device of the host.
export KESTRELWING_PORTS=
exec python3 tests/vm/vm_bench.py build/vm build/package/tools/kestrelwing-sim "$@"
