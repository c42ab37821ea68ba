#!/bin/sh
# Installs what is missing, builds and runs every test: the normal build, the
# sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer) and a short
# fuzzing run on the seed corpora.
set -eu
cd "$(dirname "$0")/.."

scripts/setup.sh

for preset in debug sanitize; do
    echo "== $preset build and tests"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j2
    ctest --preset "$preset" -j2 --timeout 120
done

echo "== fuzzing, ${KW_FUZZ_SECONDS:-60} s per target"
scripts/fuzz.sh "${KW_FUZZ_SECONDS:-60}"
