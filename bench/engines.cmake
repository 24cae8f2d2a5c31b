# Transcription engines: the cloud form's cost, and the model download's throughput and
# memory (bench/model_download_throughput.sh drives the two helper programs).
talvo_bench(multipart_body_bench SOURCES engines/multipart_body_bench.cpp)

pkg_check_modules(BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(model_download_server engines/model_download_server.cpp)
target_link_libraries(model_download_server PRIVATE PkgConfig::BENCH_HTTPLIB)
add_executable(model_download_run engines/model_download_run.cpp)
target_link_libraries(model_download_run PRIVATE talvo_core talvo_warnings)

# The local engine's cost (bench/local_transcription.sh): its inputs, written by a helper
# with the tests' tiny model, and a second whisper-cli built for this machine's CPU
# (GGML_NATIVE) to set beside the shipped one. That one stays in this build folder: it is
# built only on request (scripts/bench.sh asks) and never installed.
if(TARGET talvo_test_support)
  add_executable(local_bench_inputs engines/local_bench_inputs.cpp)
  target_link_libraries(local_bench_inputs PRIVATE talvo_core talvo_test_support talvo_warnings)
endif()
if(TALVO_BUNDLE_WHISPER)
  include(ExternalProject)
  set(_native ${CMAKE_CURRENT_BINARY_DIR}/whisper-native)
  ExternalProject_Add(whisper_cli_native
    URL ${TALVO_WHISPER_SOURCE}
    URL_HASH SHA256=${TALVO_WHISPER_SHA256}
    DOWNLOAD_EXTRACT_TIMESTAMP OFF
    PREFIX ${_native}
    SOURCE_DIR ${_native}/source
    BINARY_DIR ${_native}/build
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
      -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DGGML_NATIVE=ON -DGGML_OPENMP=OFF -DGGML_CCACHE=OFF
      -DBUILD_SHARED_LIBS=OFF -DWHISPER_BUILD_EXAMPLES=ON -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_SERVER=OFF
      -DWHISPER_CURL=OFF -DWHISPER_SDL2=OFF -DGIT_EXE=/bin/true -DGIT_EXECUTABLE=/bin/true
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target whisper-cli
    INSTALL_COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/bin/whisper-cli ${_native}/whisper-cli
    EXCLUDE_FROM_ALL ON
    LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
endif()
