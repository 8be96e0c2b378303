#!/usr/bin/env bash
# Builds everything again under sanitizers and runs the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the tests labelled "concurrency" under ThreadSanitizer.
# Kept apart from scripts/test.sh because compiling JUCE with sanitizers takes far longer than
# the plain build (several minutes per JUCE module on one core).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh
ensure_packages cmake g++ make patch juce-modules-source libgtest-dev libbenchmark-dev xvfb xauth fonts-liberation2

jobs="$(nproc)"
suppressions="$PWD/tests/sanitizers"

build() {
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release -DQUARIMEL_SANITIZE="$2"
    cmake --build "$1" -j "$jobs"
}

build build/asan "address;undefined"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp"
(
    cd build/asan
    # Tests that open windows load Xlib through JUCE, which unloads it again at exit; what Xlib
    # keeps for the display is then reported as leaked from an unknown module. Leaks are checked
    # everywhere else.
    ASAN_OPTIONS="detect_leaks=1" xvfb-run -a ctest --output-on-failure --no-tests=error -j "$jobs" -E "OnScreen|HostedEditor"
    ASAN_OPTIONS="detect_leaks=0" xvfb-run -a ctest --output-on-failure --no-tests=error -j "$jobs" -R "OnScreen|HostedEditor"
)

build build/tsan "thread"
(
    cd build/tsan
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" xvfb-run -a ctest --output-on-failure --no-tests=error -j "$jobs" -L concurrency
)
