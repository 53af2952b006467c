# Cross-building for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu; the programs run under
# qemu-aarch64 (Debian's qemu-user), which ctest and gtest_discover_tests call through
# CMAKE_CROSSCOMPILING_EMULATOR. GoogleTest for the target is looked for in CMAKE_PREFIX_PATH
# (scripts/aarch64 builds it from /usr/src/googletest).
#   cmake -S . -B build/aarch64 -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CORE_TIME_AARCH64_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${CORE_TIME_AARCH64_SYSROOT})

# Libraries, headers and packages of the target only; programs of the host.
list(APPEND CMAKE_FIND_ROOT_PATH ${CORE_TIME_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
