#!/bin/sh
# One image to eight simulated cartridges at once, against one download.
#
#   bench/multi_port_bench.sh [BUILD_DIR]     (default build/release; a Release build)
#
# A 32768-byte binary (a 32833-byte image) goes to kestrelwing-sim --line-rate
# 57600: once to one cartridge, then with one command to eight. Goals: the
# eight take at most 1.05 x the time of the one, every cartridge receives the
# image byte for byte, and the command's peak resident memory stays below
# 2 x that of the one download plus one thread stack (ulimit -s) per port.
set -eu
cd "$(dirname "$0")/.."
. bench/bench_setup.sh

build=${1:-build/release}
rate=57600
count=8
kw_bench_setup "$build"

kw_pattern_file "$work/game.bin" 32768
KESTRELWING_PORTS= "$cli" build "$work/game.bin" --output "$work/expected.rom" >/dev/null

# run N: starts a simulator with N lines, downloads to all of them with one
# command; leaves "seconds max-rss-KiB" in $work/time-N and the verdicts in
# $work/sim-N.json.
run() {
    n=$1
    kw_start_sim "$work/sim-$n.json" "$sim" --count "$n" --line-rate "$rate" \
        --expect "$work/expected.rom" --json
    map=""
    ports=""
    i=1
    for device in $(head -n "$n" "$work/sim-$n.json"); do
        map="${map:+$map;}COM$i=$device"
        ports="$ports -p COM$i"
        i=$((i + 1))
    done
    # shellcheck disable=SC2086
    KESTRELWING_PORTS=$map /usr/bin/time -f "%e %M" -o "$work/time-$n" \
        "$cli" download "$work/game.bin" $ports --baud "$rate" --quiet
    wait "$sim_pid"
    sim_pid=""
}

run 1
run "$count"

stack=$(ulimit -s)
python3 - "$work" "$count" "$stack" <<'PY'
import json, sys
work, count, stack = sys.argv[1], int(sys.argv[2]), sys.argv[3]
stack_kib = 8192 if stack == "unlimited" else int(stack)
def figures(n):
    seconds, rss = open(f"{work}/time-{n}").read().split()
    verdicts = [json.loads(l) for l in open(f"{work}/sim-{n}.json") if l.startswith("{")]
    exact = sum(1 for v in verdicts if v["expect"]["match"])
    return float(seconds), int(rss), exact, len(verdicts)
t1, m1, e1, v1 = figures(1)
tn, mn, en, vn = figures(count)
time_limit = 1.05 * t1
memory_limit = 2 * m1 + count * stack_kib
print(f"one download:    {t1:6.2f} s  {m1:6d} KiB peak  {e1}/{v1} byte-exact")
print(f"{count} at once:      {tn:6.2f} s  {mn:6d} KiB peak  {en}/{vn} byte-exact")
print(f"time:   {tn / t1:5.3f} x one download (goal <= 1.05, {time_limit:.2f} s)")
print(f"memory: {mn} KiB (goal < 2 x {m1} + {count} x {stack_kib} stack = {memory_limit} KiB;"
      f" {mn / m1:.2f} x one download)")
ok = e1 == v1 == 1 and en == vn == count and tn <= time_limit and mn < memory_limit
sys.exit(0 if ok else 1)
PY
