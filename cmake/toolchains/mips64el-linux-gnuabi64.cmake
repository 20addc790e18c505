# Cross build for mips64el (64-bit MIPS, little-endian) with Debian's g++-mips64el-linux-gnuabi64; see debian-cross.cmake.
#   cmake -S . -B build-mips64el -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mips64el-linux-gnuabi64.cmake
set(BOBTALE_TARGET_TRIPLET mips64el-linux-gnuabi64)
set(BOBTALE_TARGET_MULTIARCH mips64el-linux-gnuabi64)
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(BOBTALE_TARGET_QEMU qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
