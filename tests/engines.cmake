# Transcription engines: the cloud client against servers on 127.0.0.1, the local engine
# with scripts standing in for whisper-cli, the model downloader against a local server.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

talvo_test(cloud_transcription_test LABEL "integration;threaded"
  SOURCES integration/engines/cloud_transcription_test.cpp
  LIBS CURL::libcurl PkgConfig::HTTPLIB TIMEOUT 120)

talvo_test(local_engine_test LABEL "integration;threaded"
  SOURCES integration/engines/local_engine_test.cpp TIMEOUT 120)

# The downloader's writer hands its batches to a hash thread and a write thread.
talvo_test(model_file_writer_test LABEL "unit;threaded" SOURCES unit/model_file_writer_test.cpp)

# Writes one model-sized file (1.5 GB) into the test's private folder.
talvo_test(model_downloader_test LABEL "integration;threaded"
  SOURCES integration/engines/model_downloader_test.cpp
  LIBS PkgConfig::HTTPLIB TIMEOUT 240)
# The real whisper-cli of this build runs in the local engine's tests where there is one.
if(TALVO_BUNDLE_WHISPER)
  add_dependencies(local_engine_test whisper_cli)
  target_compile_definitions(local_engine_test PRIVATE TALVO_TEST_HAS_WHISPER_CLI=1)
endif()
# A model the last run had not yet got onto the disk, checked when the application starts.
talvo_test(unsynced_model_start_test LABEL "unit;threaded" SOURCES unit/unsynced_model_start_test.cpp QT)
