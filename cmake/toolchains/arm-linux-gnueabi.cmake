# Cross build for armel (32-bit ARM, ARMv5TE, soft float) with Debian's g++-arm-linux-gnueabi; see debian-cross.cmake.
#   cmake -S . -B build-armel -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabi.cmake
set(BOBTALE_TARGET_TRIPLET arm-linux-gnueabi)
set(BOBTALE_TARGET_MULTIARCH arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(BOBTALE_TARGET_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
