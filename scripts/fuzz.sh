#!/bin/sh
# Builds the libFuzzer targets (fuzz preset) and runs them side by side for SECONDS (default
# 60) on a copy of its seed corpus, so a run never changes the committed corpus.
# Crashing inputs are kept in build/fuzz/artifacts/. Exit status 1 on a finding.
set -eu

seconds=${1:-60}
targets="fuzz_build_image fuzz_parse_image"
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cmake --preset fuzz >/dev/null
# shellcheck disable=SC2086
cmake --build --preset fuzz --target $targets -- -j2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
artifacts="$root/build/fuzz/artifacts"
mkdir -p "$artifacts"

# Side by side, one core each.
for target in $targets; do
    mkdir -p "$work/$target"
    cp fuzz/corpus/"$target"/* "$work/$target/"
    echo "fuzz: $target for ${seconds}s" >&2
    "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
        "$work/$target" >"$work/$target.log" 2>&1 &
    echo $! >"$work/$target.pid"
done

status=0
for target in $targets; do
    if ! wait "$(cat "$work/$target.pid")"; then
        echo "fuzz: $target FAILED; log and input in $artifacts" >&2
        cp "$work/$target.log" "$artifacts/"
        tail -n 40 "$work/$target.log" >&2
        status=1
    else
        grep -E '^stat::number_of_executed_units' "$work/$target.log" | sed "s/^/$target: /" >&2 || true
    fi
done
exit $status
