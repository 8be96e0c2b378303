#!/usr/bin/env bash
# Cross-compiles the plug-in for 64-bit ARM Linux (the VST3 bundle, the bank's tests and the
# oracle test) with Debian's cross compiler into build/arm64, and runs the tests under qemu-aarch64.
# The guard's long renderings (label "soak") run in the native suite only. Called by
# scripts/test.sh; on an arm64 machine the native suite already covers it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh

if [ "$(dpkg --print-architecture)" = arm64 ]; then
    echo "Native arm64 machine: scripts/test.sh builds and tests for arm64 itself."
    exit 0
fi

# JUCE links these libraries (Debian's JUCE uses the system's image and zlib code); the cross
# compiler brings its own C and C++ libraries. JUCE itself is compiled from its sources, with the
# build machine's juce-modules-source (see cmake/aarch64-linux-gnu.cmake).
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" dpkg --add-architecture arm64
fi

ensure_packages cmake make dpkg-dev pkg-config g++-aarch64-linux-gnu qemu-user juce-modules-source libgtest-dev \
    libfreetype-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64

cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build/arm64 -j "$(nproc)"
cd build/arm64
ctest --output-on-failure --no-tests=error -j "$(nproc)" -LE soak
