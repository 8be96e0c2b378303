#!/usr/bin/env bash
# Builds the plug-in, its tests and benchmarks, and runs every test (editor tests under Xvfb);
# then cross-builds for arm64 and runs the bank's and the oracle's tests under qemu
# (scripts/test-arm64.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh
ensure_packages cmake g++ make patch juce-modules-source libgtest-dev libbenchmark-dev xvfb xauth fonts-liberation2

cmake -S . -B build/tests -DCMAKE_BUILD_TYPE=Release
cmake --build build/tests -j "$(nproc)"
(
    cd build/tests
    xvfb-run -a ctest --output-on-failure -j "$(nproc)"
)

bash scripts/test-arm64.sh
