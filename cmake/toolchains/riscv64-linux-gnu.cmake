# Cross build for riscv64 (64-bit RISC-V) with Debian's g++-riscv64-linux-gnu (Debian 13 or newer for its libraries); see debian-cross.cmake.
#   cmake -S . -B build-riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/riscv64-linux-gnu.cmake
set(BOBTALE_TARGET_TRIPLET riscv64-linux-gnu)
set(BOBTALE_TARGET_MULTIARCH riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(BOBTALE_TARGET_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
