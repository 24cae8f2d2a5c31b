# whisper.cpp's whisper-cli, the local engine's program, built from a pinned release
# tarball and placed where talvo looks for it first: libexec/talvo beside its bin folder,
# in the build tree as in the installed package.
#
# TALVO_BUNDLE_WHISPER=OFF leaves it out (the fuzz tree needs none).
# TALVO_WHISPER_SOURCE is the tarball, a local path or an address; its SHA-256 is checked
#   against TALVO_WHISPER_SHA256 before anything is unpacked.
# TALVO_WHISPER_CLI names a whisper-cli built already (another tree's), copied instead of
#   building one: the sanitizer trees reuse the normal tree's, since whisper.cpp itself is
#   not what they test.
#
# ggml picks its CPU code at run time: every x86-64 variant of its CPU backend is built as
# its own libggml-cpu-<variant>.so, and whisper-cli loads the best one this CPU runs from
# its own folder. That needs ggml and whisper as shared libraries; they sit beside
# whisper-cli, found through its RUNPATH $ORIGIN, private to it.
#
# Run as a script (cmake -DFROM=dir -DTO=dir -P WhisperCli.cmake) it copies that set of
# files from one folder to another: the program, the libraries' run-time names and the
# backend variants.
if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB _files LIST_DIRECTORIES false ${FROM}/whisper-cli ${FROM}/libwhisper.so.*
    ${FROM}/libggml.so.* ${FROM}/libggml-base.so.* ${FROM}/libggml-cpu-*.so)
  if(NOT EXISTS ${FROM}/whisper-cli)
    message(FATAL_ERROR "${FROM} holds no whisper-cli")
  endif()
  file(MAKE_DIRECTORY ${TO})
  # Symbolic links stay links: libwhisper.so.1 names libwhisper.so.1.9.3.
  file(COPY ${_files} DESTINATION ${TO})
  return()
endif()

option(TALVO_BUNDLE_WHISPER "Build whisper-cli and ship it in libexec/talvo" ON)
set(TALVO_WHISPER_SOURCE "https://github.com/ggml-org/whisper.cpp/archive/refs/tags/v1.9.3.tar.gz"
  CACHE STRING "whisper.cpp 1.9.3 source tarball (path or address)")
set(TALVO_WHISPER_SHA256 "e0f7cc089531c32738c57c51dbe5ae14337c6781a59daf2d6411e7c0838671fd"
  CACHE STRING "SHA-256 of the whisper.cpp source tarball")
set(TALVO_WHISPER_CLI "" CACHE FILEPATH "A whisper-cli built already, copied instead of building one")

set(TALVO_WHISPER_CLI_PATH ${PROJECT_BINARY_DIR}/libexec/talvo/whisper-cli)

if(NOT TALVO_BUNDLE_WHISPER)
  return()
endif()

if(TALVO_WHISPER_CLI)
  if(NOT EXISTS ${TALVO_WHISPER_CLI})
    message(FATAL_ERROR "TALVO_WHISPER_CLI names ${TALVO_WHISPER_CLI}, which does not exist")
  endif()
  get_filename_component(_from ${TALVO_WHISPER_CLI} DIRECTORY)
  add_custom_command(OUTPUT ${TALVO_WHISPER_CLI_PATH}
    COMMAND ${CMAKE_COMMAND} -DFROM=${_from} -DTO=${PROJECT_BINARY_DIR}/libexec/talvo
      -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${TALVO_WHISPER_CLI} VERBATIM)
  add_custom_target(whisper_cli ALL DEPENDS ${TALVO_WHISPER_CLI_PATH})
  return()
endif()

include(ExternalProject)
set(_off GGML_NATIVE GGML_OPENMP GGML_CCACHE WHISPER_BUILD_TESTS WHISPER_BUILD_SERVER WHISPER_CURL
  WHISPER_SDL2)
set(_on BUILD_SHARED_LIBS GGML_BACKEND_DL GGML_CPU_ALL_VARIANTS WHISPER_BUILD_EXAMPLES)
# The same hardening as Talvo's own code (cmake/Hardening.cmake): the package ships it.
set(_hardening "-fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-clash-protection -fcf-protection")
set(_ldflags "-Wl,-z,relro -Wl,-z,now -Wl,--enable-new-dtags")
set(_args -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
  -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
  -DCMAKE_C_FLAGS=${_hardening} -DCMAKE_CXX_FLAGS=${_hardening} -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  "-DCMAKE_EXE_LINKER_FLAGS=${_ldflags}" "-DCMAKE_SHARED_LINKER_FLAGS=${_ldflags}"
  "-DCMAKE_MODULE_LINKER_FLAGS=${_ldflags}"
  -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON
  # The unpacked source sits in this build tree, inside Talvo's checkout: git would name
  # Talvo's commit as whisper.cpp's. The release's own commit is the pinned one.
  -DGIT_EXE=/bin/true -DGIT_EXECUTABLE=/bin/true -DWHISPER_BUILD_COMMIT=371b5a7)
foreach(o ${_off})
  list(APPEND _args -D${o}=OFF)
endforeach()
foreach(o ${_on})
  list(APPEND _args -D${o}=ON)
endforeach()

ExternalProject_Add(whisper_cpp
  URL ${TALVO_WHISPER_SOURCE}
  URL_HASH SHA256=${TALVO_WHISPER_SHA256}
  DOWNLOAD_EXTRACT_TIMESTAMP OFF
  PREFIX ${PROJECT_BINARY_DIR}/whisper.cpp
  SOURCE_DIR ${PROJECT_BINARY_DIR}/whisper.cpp/source
  BINARY_DIR ${PROJECT_BINARY_DIR}/whisper.cpp/build
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS ${_args}
  # Each file finds the others in its own folder, in the build tree as once installed. The
  # cache file takes the $ as it is; a command line would have it expanded.
  CMAKE_CACHE_ARGS "-DCMAKE_INSTALL_RPATH:STRING=\$ORIGIN"
  # Only the command-line program and what it loads: the other examples and the tests are
  # not shipped. ggml builds the CPU variants along with itself.
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target whisper-cli
  INSTALL_COMMAND ${CMAKE_COMMAND} -DFROM=<BINARY_DIR>/bin -DTO=${PROJECT_BINARY_DIR}/libexec/talvo
    -P ${CMAKE_CURRENT_LIST_FILE}
  BUILD_BYPRODUCTS ${TALVO_WHISPER_CLI_PATH}
  LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
add_custom_target(whisper_cli ALL DEPENDS whisper_cpp)
