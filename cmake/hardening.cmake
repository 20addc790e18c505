# Hardening on by default, as Debian builds its packages, for every flag
# family the caller's flags say nothing of. The caller's flags (CXXFLAGS in
# CMAKE_CXX_FLAGS, LDFLAGS in CMAKE_EXE_LINKER_FLAGS; a Debian build passes
# CPPFLAGS through CXXFLAGS) come first and are never overridden: a family the
# caller set is left as the caller set it.
#   stack protector  -fstack-protector-strong
#   stack clash      -fstack-clash-protection
#   control flow     -fcf-protection (x86)
#   fortify          -D_FORTIFY_SOURCE=2 where optimised and not defined yet
#   format           -Wformat -Werror=format-security
#   PIE              -fPIE; -fPIE -pie at the link
#   RELRO, now       -Wl,-z,relro -Wl,-z,now
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

option(BOBTALE_HARDENING "Add the hardening flags the caller's flags do not set" ON)

function(bobtale_harden)
  set(compile "${CMAKE_CXX_FLAGS}")
  set(link "${CMAKE_EXE_LINKER_FLAGS}")

  if(NOT compile MATCHES "-f(no-)?stack-protector")
    add_compile_options(-fstack-protector-strong)
  endif()
  check_cxx_compiler_flag(-fstack-clash-protection BOBTALE_HAS_STACK_CLASH)
  if(BOBTALE_HAS_STACK_CLASH AND NOT compile MATCHES "-f(no-)?stack-clash-protection")
    add_compile_options(-fstack-clash-protection)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    check_cxx_compiler_flag(-fcf-protection BOBTALE_HAS_CF_PROTECTION)
    if(BOBTALE_HAS_CF_PROTECTION AND NOT compile MATCHES "-fcf-protection")
      add_compile_options(-fcf-protection)
    endif()
  endif()
  # The compiler may define _FORTIFY_SOURCE itself when it optimises, as some
  # distributions' compilers do; then it stays as it is.
  set(CMAKE_REQUIRED_FLAGS -O2)
  check_cxx_source_compiles("
    #ifdef _FORTIFY_SOURCE
    #error _FORTIFY_SOURCE is set
    #endif
    int main() { return 0; }" BOBTALE_FORTIFY_UNSET)
  if(BOBTALE_FORTIFY_UNSET)
    # The C library checks its calls only in optimised code.
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  if(NOT compile MATCHES "format-security")
    add_compile_options(-Wformat -Werror=format-security)
  endif()
  if(NOT compile MATCHES "-f(no-)?(pie|PIE|pic|PIC)" AND NOT link MATCHES "-(no-)?pie")
    add_compile_options(-fPIE)
    # The link is given the compile's flag too, as the distribution's build
    # log checks (blhc) want every -pie with its -fPIE.
    add_link_options(-fPIE -pie)
  endif()
  if(NOT link MATCHES "relro")
    add_link_options(LINKER:-z,relro)
  endif()
  if(NOT link MATCHES "-z,(now|lazy)|-z (now|lazy)")
    add_link_options(LINKER:-z,now)
  endif()
endfunction()

if(BOBTALE_HARDENING)
  bobtale_harden()
endif()
