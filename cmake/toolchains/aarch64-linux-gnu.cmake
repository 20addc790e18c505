# Cross build for arm64 (64-bit ARM) with Debian's g++-aarch64-linux-gnu; see debian-cross.cmake.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(BOBTALE_TARGET_TRIPLET aarch64-linux-gnu)
set(BOBTALE_TARGET_MULTIARCH aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BOBTALE_TARGET_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
