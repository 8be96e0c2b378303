#!/usr/bin/env bash
# Fuzzes the restore of saved states with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) for the given number of seconds (default 600). The corpus grows in
# build/fuzz/corpus from one run to the next; an input that fails is written to
# build/fuzz/artifacts/ and belongs, once fixed, in tests/fuzz/regressions/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh
ensure_packages cmake clang libclang-rt-14-dev make patch juce-modules-source libgtest-dev

seconds="${1:-600}"

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Release \
    -DQUARIMEL_SANITIZE="address;undefined" -DQUARIMEL_FUZZER=ON
cmake --build build/fuzz --target state_fuzzer -j "$(nproc)"

mkdir -p build/fuzz/corpus build/fuzz/artifacts
cp tests/fuzz/seeds/* tests/plugin/fixtures/state-*.bin build/fuzz/corpus/
[ -d tests/fuzz/regressions ] && cp tests/fuzz/regressions/* build/fuzz/corpus/

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/sanitizers/ubsan.supp"
build/fuzz/tests/fuzz/state_fuzzer -dict=tests/fuzz/state.dict -max_total_time="$seconds" \
    -max_len=16384 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/ build/fuzz/corpus
