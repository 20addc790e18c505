# Cross build for i386 (32-bit x86) with Debian's g++-i686-linux-gnu; see debian-cross.cmake.
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
set(BOBTALE_TARGET_TRIPLET i686-linux-gnu)
set(BOBTALE_TARGET_MULTIARCH i386-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(BOBTALE_TARGET_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
