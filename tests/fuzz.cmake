# Fuzz targets for the code that reads what others wrote. Each tests/fuzz/<Name>Fuzz.cpp
# defines LLVMFuzzerTestOneInput.
#
# - Every build replays the target's seed corpus (fuzz/corpus/<name>/) and the inputs that
#   once crashed it (fuzz/regressions/<name>/) as the unit test fuzz_replay_<name>.
# - With TALVO_FUZZ=ON (clang, see cmake/Sanitizers.cmake) each target is also a libFuzzer
#   program fuzz_<name>; `ctest -L fuzz` runs each one for TALVO_FUZZ_SECONDS from its seeds,
#   writing what it finds to a temporary folder. scripts/fuzz.sh runs them longer.
set(TALVO_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
set(TALVO_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs under ctest -L fuzz")
if(TALVO_FUZZ)
  add_custom_target(talvo_fuzzers)
endif()

function(talvo_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  talvo_test(fuzz_replay_${name} LABEL unit SOURCES ${F_SOURCES} ${TALVO_FUZZ_DIR}/FuzzReplay.cpp LIBS ${F_LIBS})
  target_compile_definitions(fuzz_replay_${name} PRIVATE
    TALVO_FUZZ_CORPUS_DIR="${TALVO_FUZZ_DIR}/corpus/${name}"
    TALVO_FUZZ_REGRESSION_DIR="${TALVO_FUZZ_DIR}/regressions/${name}")
  if(TALVO_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE talvo_core talvo_warnings ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(talvo_fuzzers fuzz_${name})
    add_test(NAME fuzz_${name}
      COMMAND ${TALVO_FUZZ_DIR}/run-fuzzer.sh $<TARGET_FILE:fuzz_${name}> ${TALVO_FUZZ_DIR}/corpus/${name}
              ${TALVO_FUZZ_SECONDS})
    math(EXPR _timeout "${TALVO_FUZZ_SECONDS} * 3 + 60")
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT ${_timeout}
      ENVIRONMENT "TALVO_FUZZ_ARTIFACTS=${PROJECT_BINARY_DIR}/fuzz-artifacts/${name};${TALVO_TEST_SANITIZER_ENV}")
  endif()
endfunction()

talvo_fuzz_target(config SOURCES ${TALVO_FUZZ_DIR}/ConfigFuzz.cpp)
talvo_fuzz_target(wav SOURCES ${TALVO_FUZZ_DIR}/WavFuzz.cpp)
talvo_fuzz_target(whisper_output SOURCES ${TALVO_FUZZ_DIR}/WhisperOutputFuzz.cpp)
talvo_fuzz_target(cloud_reply SOURCES ${TALVO_FUZZ_DIR}/CloudReplyFuzz.cpp)
talvo_fuzz_target(x_key_events SOURCES ${TALVO_FUZZ_DIR}/XKeyEventsFuzz.cpp)
