#!/bin/sh
# Builds the libFuzzer targets (fuzz preset) and runs them side by side on a
# copy of its seed corpus, so a run never changes the committed corpus:
#   fuzz.sh [SECONDS]   for SECONDS each (default 60)
#   fuzz.sh --inputs    each on its standard number of inputs, about 12 s of
#                       a core here, however busy the machine (the test run)
# Crashing inputs are kept in build/fuzz/artifacts/. Exit status 1 on a finding.
set -eu

# target:inputs
standard="fuzz_build_image:15000 fuzz_parse_image:120000"
targets=""
for entry in $standard; do targets="$targets ${entry%%:*}"; done
if [ "${1:-}" = "--inputs" ]; then
    seconds=600
    inputs=true
else
    seconds=${1:-60}
    inputs=false
fi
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
for entry in $standard; do
    target=${entry%%:*}
    limit="-max_total_time=$seconds"
    if $inputs; then
        limit="-runs=${entry#*:} $limit"
        echo "fuzz: $target on ${entry#*:} inputs" >&2
    else
        echo "fuzz: $target for ${seconds}s" >&2
    fi
    mkdir -p "$work/$target"
    cp fuzz/corpus/"$target"/* "$work/$target/"
    # shellcheck disable=SC2086
    "build/fuzz/fuzz/$target" $limit -timeout=10 \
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
