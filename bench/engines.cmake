# Transcription engines: the cloud form's cost, and the model download's throughput and
# memory (bench/model_download_throughput.sh drives the two helper programs).
talvo_bench(multipart_body_bench SOURCES engines/multipart_body_bench.cpp)

pkg_check_modules(BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_executable(model_download_server engines/model_download_server.cpp)
target_link_libraries(model_download_server PRIVATE PkgConfig::BENCH_HTTPLIB)
add_executable(model_download_run engines/model_download_run.cpp)
target_link_libraries(model_download_run PRIVATE talvo_core talvo_warnings)
