# Cross build for ppc64el (64-bit POWER, little-endian) with Debian's g++-powerpc64le-linux-gnu; see debian-cross.cmake.
#   cmake -S . -B build-ppc64el -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/powerpc64le-linux-gnu.cmake
set(BOBTALE_TARGET_TRIPLET powerpc64le-linux-gnu)
set(BOBTALE_TARGET_MULTIARCH powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(BOBTALE_TARGET_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
