# Sourced by the download benches: a Release build of the command line and the
# simulated cartridge, and a scratch folder that goes away with the bench.
#
# kw_bench_setup BUILD_DIR [TARGET...]: builds kestrelwing-cli, kestrelwing-sim
# and the extra targets in BUILD_DIR (configured as Release without the dialog
# when new); sets cli, sim and work; stops a simulator left in sim_pid at exit.
. scripts/lib/sim.sh
export KESTRELWING_PORTS=""

kw_bench_setup() {
    _kw_build=$1
    shift
    if [ ! -f "$_kw_build/CMakeCache.txt" ]; then
        cmake -S . -B "$_kw_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_BUILD_APP=OFF >/dev/null
    fi
    cmake --build "$_kw_build" --target kestrelwing-cli kestrelwing-sim "$@" -j2 >/dev/null
    cli=$_kw_build/cli/kestrelwing-cli
    sim=$_kw_build/tools/kestrelwing-sim
    work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelwing-bench.XXXXXX")
    sim_pid=""
    trap kw_bench_cleanup EXIT INT TERM
}

kw_bench_cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}

# kw_pattern_file PATH SIZE: a file of SIZE bytes of a fixed pattern.
kw_pattern_file() {
    python3 -c "
import sys
open(sys.argv[1], 'wb').write(bytes((i * 7 + (i >> 8)) & 0xFF for i in range(int(sys.argv[2]))))
" "$1" "$2"
}
