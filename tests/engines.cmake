# Transcription engines: the cloud client against servers on 127.0.0.1, the local engine
# with scripts standing in for whisper-cli, the model downloader against a local server.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

talvo_test(cloud_transcription_test LABEL integration
  SOURCES integration/engines/cloud_transcription_test.cpp
  LIBS CURL::libcurl PkgConfig::HTTPLIB TIMEOUT 120)
