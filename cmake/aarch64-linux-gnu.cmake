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

# The cross compiler's own C library lives in /usr/aarch64-linux-gnu; the arm64 packages'
# libraries in /usr/lib/aarch64-linux-gnu, where qemu finds them through the same prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${quarimel_target})

# Libraries found through pkg-config (JUCE's freetype2) must be the arm64 ones.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${quarimel_target}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} /)

# JUCE's CMake package is installed for the build machine only (juce-modules-source is an
# architecture-dependent package holding juceaide, the helper JUCE runs while building). The
# build machine's package is the right one here: its juceaide runs natively, and the modules are
# sources compiled by this compiler.
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
                OUTPUT_VARIABLE quarimel_build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
list(APPEND CMAKE_PREFIX_PATH /usr/lib/${quarimel_build_multiarch}/cmake)
