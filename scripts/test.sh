#!/usr/bin/env bash
# Builds the plug-in, its tests and benchmarks, and runs every test (editor tests under Xvfb).
# Then builds everything again under sanitizers: the whole suite runs under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the tests labelled "concurrency" under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh
ensure_packages cmake g++ make juce-modules-source libgtest-dev libbenchmark-dev xvfb xauth fonts-liberation2

jobs="$(nproc)"
suppressions="$PWD/tests/sanitizers"

# build_and_test <build directory> <sanitizers> [ctest arguments...]
build_and_test() {
    local directory="$1" sanitizers="$2"
    shift 2
    cmake -S . -B "$directory" -DCMAKE_BUILD_TYPE=Release -DQUARIMEL_SANITIZE="$sanitizers"
    cmake --build "$directory" -j "$jobs"
    (cd "$directory" && xvfb-run -a ctest --output-on-failure --no-tests=error -j "$jobs" "$@")
}

build_and_test build/tests ""

ASAN_OPTIONS="detect_leaks=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp" \
    build_and_test build/asan "address;undefined"

TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    build_and_test build/tsan "thread" -L concurrency
