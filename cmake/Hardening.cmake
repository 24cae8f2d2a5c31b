# The usual hardening of a distribution build, for builds without sanitizers: checked libc
# calls (optimised builds), stack protection, control-flow protection where the processor
# has it, and a read-only GOT.
include(CheckCXXCompilerFlag)
if(TALVO_SANITIZE STREQUAL "" AND NOT TALVO_FUZZ)
  add_compile_options(-fstack-protector-strong
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TALVO_HAS${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
      add_compile_options(${flag})
    endif()
  endforeach()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
