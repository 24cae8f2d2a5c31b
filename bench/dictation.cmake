# Whole-process benchmarks of the real talvo under the test services: dictation latency,
# idle cost, and the settings work (config.json opens, Secret Service calls) of key presses
# and dictations. They need the test tools, so they exist only with the tests; they are
# not named *_bench because they cannot run bare: bench/dictation.sh runs them under
# tests/services/run-with.sh.
if(TARGET talvo_test_support AND TARGET text_sink AND TARGET xtest-key)
  if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  endif()
  add_library(talvo_bench_session STATIC dictation/BenchSession.cpp dictation/BenchSession.h
    dictation/FileOpenTrace.cpp dictation/FileOpenTrace.h
    dictation/SecretServiceMonitor.cpp dictation/SecretServiceMonitor.h)
  target_include_directories(talvo_bench_session PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(talvo_bench_session PUBLIC talvo_core talvo_test_support PRIVATE talvo_warnings)

  talvo_bench(dictation_latency SOURCES dictation_latency_bench.cpp
    LIBS talvo_bench_session PkgConfig::HTTPLIB)
  talvo_bench(idle_cost SOURCES idle_cost_bench.cpp LIBS talvo_bench_session)
  talvo_bench(settings_reads SOURCES settings_reads_bench.cpp LIBS talvo_bench_session PkgConfig::HTTPLIB)
  add_dependencies(dictation_latency talvo text_sink xtest-key)
  add_dependencies(settings_reads talvo text_sink xtest-key)
  add_dependencies(idle_cost talvo)
  talvo_bench(dictation_drift SOURCES dictation_drift_bench.cpp LIBS talvo_bench_session PkgConfig::HTTPLIB)
  add_dependencies(dictation_drift talvo xtest-key)
  # In-process (the application on fakes, the real cloud engine): runs bare.
  talvo_bench(upload_start_bench SOURCES upload_start_bench.cpp LIBS talvo_test_support PkgConfig::HTTPLIB)
endif()
