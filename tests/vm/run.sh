#!/bin/sh
# Downloads through real Linux serial drivers: the static kestrelwing-cli in a
# QEMU guest (software emulation, no KVM needed) sends to kestrelwing-sim on the
# host through the 8250 driver of an emulated 16550 and the ftdi_sio driver of
# an emulated FTDI USB adapter. About two minutes on 2 cores, two boots.
# Usage: tests/vm/run.sh [NAME_FILTER]   (runs the scenarios whose name has it)
set -eu
cd "$(dirname "$0")/../.."

scripts/setup.sh
cmake --preset static >/dev/null
cmake --build --preset static -j2
[ -f build/debug/build.ninja ] || cmake --preset debug >/dev/null
cmake --build --preset debug -j2 --target kestrelwing-sim
tests/vm/build-guest.sh build/static/cli/kestrelwing-cli build/vm
# The guest's ports are its own; nothing here may open a device of the host.
export KESTRELWING_PORTS=
exec python3 tests/vm/vm_bench.py build/vm build/debug/tools/kestrelwing-sim "$@"
