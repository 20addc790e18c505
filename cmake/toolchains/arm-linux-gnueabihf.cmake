# Cross build for armhf (32-bit ARM, hard float) with Debian's g++-arm-linux-gnueabihf; see debian-cross.cmake.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(BOBTALE_TARGET_TRIPLET arm-linux-gnueabihf)
set(BOBTALE_TARGET_MULTIARCH arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(BOBTALE_TARGET_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
