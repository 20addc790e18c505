# Cross build for mipsel (32-bit MIPS, little-endian) with Debian's g++-mipsel-linux-gnu; see debian-cross.cmake.
#   cmake -S . -B build-mipsel -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mipsel-linux-gnu.cmake
set(BOBTALE_TARGET_TRIPLET mipsel-linux-gnu)
set(BOBTALE_TARGET_MULTIARCH mipsel-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(BOBTALE_TARGET_QEMU qemu-mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
