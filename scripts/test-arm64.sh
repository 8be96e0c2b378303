#!/usr/bin/env bash
# Cross-compiles the plug-in for 64-bit ARM Linux with Debian's cross compiler into build/arm64:
# the VST3 bundle, the bank's tests, the oracle test and the tests that load the bundle into a
# host. Runs them under qemu-aarch64 (windows on Xvfb), except the guard's long renderings (label
# "soak") and the concurrency tests, which run in the native suite only. Called by scripts/test.sh;
# on an arm64 machine the native suite covers all of it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh

if [ "$(dpkg --print-architecture)" = arm64 ]; then
    echo "Native arm64 machine: scripts/test.sh builds and tests for arm64 itself."
    exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" dpkg --add-architecture arm64
fi

# JUCE is compiled from its sources with the build machine's juce-modules-source (see
# cmake/aarch64-linux-gnu.cmake); from arm64 come the libraries it links (Debian's JUCE uses the
# system's freetype, image and zlib code), X11 for the host test, and the C++ library the
# programs run with under qemu.
ensure_packages cmake make dpkg-dev pkg-config g++-aarch64-linux-gnu qemu-user juce-modules-source libgtest-dev \
    xvfb xauth fonts-liberation2 \
    libstdc++6:arm64 libfreetype-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64 libx11-dev:arm64

cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build/arm64 -j "$(nproc)"
cd build/arm64
# A test that fails is run once more: under the emulator a host test was once killed by SIGPIPE
# (not reproduced in over a hundred runs since), which fits a race in JUCE's Linux message queue:
# its destructor closes the socket's read end before the write end, and a message posted from
# another thread in between writes into a socket without reader. A failed run stays in the log.
# The restores of damaged trailers and private data, and the faulty hosts' setups and long blocks,
# each run in a child that re-executes the test program, which the user-mode emulator cannot start
# (no binfmt handler here); they run in the native suite.
xvfb-run -a ctest --output-on-failure --no-tests=error -j "$(nproc)" -LE "soak|concurrency" \
    -E "HostedDamagedTrailer|HostedDamagedPrivateData|HostedLongBlock|HostedUnusableBlockSize|HostedSetupOutOfMemory|HostedActivationOutOfMemory|HostedInitialisationOutOfMemory|HostedSampleRateThatIsNotANumber" \
    --repeat until-pass:2
