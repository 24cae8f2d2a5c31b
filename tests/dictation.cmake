talvo_test(transcription_rules_test LABEL unit SOURCES unit/transcription_rules_test.cpp)
add_executable(text_sink e2e/text_sink.cpp)
target_link_libraries(text_sink PRIVATE Qt6::Widgets)
talvo_test(dictation_e2e_test LABEL e2e SOURCES e2e/dictation_e2e_test.cpp SERVICES x11 pulse keyring
  LIBS PkgConfig::HTTPLIB TIMEOUT 600)
add_dependencies(dictation_e2e_test talvo text_sink xtest-key)
talvo_test(dictation_flow_test LABEL unit QT SOURCES unit/dictation_flow_test.cpp)
