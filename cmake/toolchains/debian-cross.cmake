# The common part of the toolchain files in this folder: a cross build for
# Linux with Debian's cross compiler for the target (g++-<triplet>), and the
# target's libraries (the program needs none beyond the C and C++ run-time;
# the tests need libmpfr-dev, libgtest-dev and libvterm-dev) either
# installed through multiarch (apt-get install libmpfr-dev:<architecture>)
# or unpacked from the target's packages into a folder given as
# BOBTALE_TARGET_ROOT (dpkg-deb -x of each .deb into it).
# The file of an architecture sets, before it includes this one:
#   BOBTALE_TARGET_TRIPLET    the compiler's prefix (arm-linux-gnueabihf)
#   BOBTALE_TARGET_MULTIARCH  the multiarch folder name (i386-linux-gnu for i686)
#   CMAKE_SYSTEM_PROCESSOR    the processor (arm, aarch64, ...)
#   BOBTALE_TARGET_QEMU       qemu-user's program for the target, if any
# Programs run during the build and the tests (CMAKE_CROSSCOMPILING_EMULATOR)
# run under qemu-user when it is installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${BOBTALE_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BOBTALE_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${BOBTALE_TARGET_MULTIARCH})
# The checks CMake compiles while it configures see the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BOBTALE_TARGET_ROOT)

set(_bobtale_roots /usr/${BOBTALE_TARGET_TRIPLET})
set(_bobtale_pkgconfig /usr/lib/${BOBTALE_TARGET_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)
if(BOBTALE_TARGET_ROOT)
  list(APPEND _bobtale_roots ${BOBTALE_TARGET_ROOT})
  # pkg-config reads the folder's .pc files and puts the folder before their
  # paths; gmp.h is in the multiarch include folder, and the libraries the
  # target's libraries need are found at the link in the folder too.
  set(_bobtale_pkgconfig
      ${BOBTALE_TARGET_ROOT}/usr/lib/${BOBTALE_TARGET_MULTIARCH}/pkgconfig:${BOBTALE_TARGET_ROOT}/usr/share/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${BOBTALE_TARGET_ROOT})
  set(CMAKE_CXX_FLAGS_INIT "-isystem ${BOBTALE_TARGET_ROOT}/usr/include/${BOBTALE_TARGET_MULTIARCH}")
  set(CMAKE_C_FLAGS_INIT "${CMAKE_CXX_FLAGS_INIT}")
  # The build tree's programs find the folder's libraries through the run
  # path CMake gives them; an old-style RPATH (not RUNPATH) serves the
  # libraries those need too (MPFR's GMP), as RUNPATH serves only the
  # program's own.
  set(CMAKE_EXE_LINKER_FLAGS_INIT
      "-Wl,-rpath-link,${BOBTALE_TARGET_ROOT}/usr/lib/${BOBTALE_TARGET_MULTIARCH} -Wl,--disable-new-dtags")
endif()
# pkg-config (the build machine's program) reads only the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} ${_bobtale_pkgconfig})

# Programs from the build machine; libraries, headers and packages from the
# target's folders (multiarch ones are under /usr, so both are searched).
set(CMAKE_FIND_ROOT_PATH ${_bobtale_roots})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

if(BOBTALE_TARGET_QEMU)
  find_program(BOBTALE_QEMU ${BOBTALE_TARGET_QEMU})
  if(BOBTALE_QEMU)
    # The target's C library from multiarch where it is installed (qemu then
    # needs no prefix, which would also redirect every path the program
    # opens), else the cross compiler's.
    if(EXISTS /lib/${BOBTALE_TARGET_MULTIARCH}/libc.so.6)
      set(CMAKE_CROSSCOMPILING_EMULATOR ${BOBTALE_QEMU})
    else()
      set(CMAKE_CROSSCOMPILING_EMULATOR ${BOBTALE_QEMU} -L /usr/${BOBTALE_TARGET_TRIPLET})
    endif()
  endif()
endif()
