# Cross build for s390x (64-bit IBM Z, big-endian) with Debian's g++-s390x-linux-gnu; see debian-cross.cmake.
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
set(BOBTALE_TARGET_TRIPLET s390x-linux-gnu)
set(BOBTALE_TARGET_MULTIARCH s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(BOBTALE_TARGET_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
