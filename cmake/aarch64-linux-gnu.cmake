# Cross-compiles for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu)
# against Debian's multiarch packages for arm64 (dpkg --add-architecture arm64), and runs what it
# built (tests, test discovery) under qemu-aarch64 (qemu-user). scripts/test-arm64.sh installs
# all of it and uses this file:
#
#     cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(quarimel_target aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${quarimel_target}-gcc)
set(CMAKE_CXX_COMPILER ${quarimel_target}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${quarimel_target})

# Programs run with the arm64 packages' loader and libraries (libc6:arm64, libstdc++6:arm64 and
# what JUCE links, in /usr/lib/aarch64-linux-gnu), not with the cross compiler's copies in
# /usr/aarch64-linux-gnu (qemu's -L): those are of an older glibc build than the arm64 libc6 that
# the multiarch libraries pull in, and a loader of one build with the libc of another can hang
# (a host test did, inside the C library, once it had loaded the bundle).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)

# Libraries found through pkg-config (JUCE's freetype2) must be the arm64 ones.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${quarimel_target}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} /)

# JUCE's CMake package comes from the build machine's juce-modules-source. That package is
# architecture-dependent only for its helper programs, such as juceaide, which JUCE runs while
# building: the build machine's juceaide runs natively, and the modules are sources that this
# compiler compiles. (The arm64 package would bring an arm64 juceaide and pull in GTK and WebKit
# for arm64.)
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
                OUTPUT_VARIABLE quarimel_build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
list(APPEND CMAKE_PREFIX_PATH /usr/lib/${quarimel_build_multiarch}/cmake)
