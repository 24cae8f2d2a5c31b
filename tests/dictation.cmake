talvo_test(transcription_rules_test LABEL unit SOURCES unit/transcription_rules_test.cpp)
add_executable(text_sink e2e/text_sink.cpp)
target_link_libraries(text_sink PRIVATE Qt6::Widgets)
talvo_test(dictation_e2e_test LABEL e2e SOURCES e2e/dictation_e2e_test.cpp SERVICES x11 pulse keyring
  LIBS PkgConfig::HTTPLIB TIMEOUT 600)
# The same program with a tray host beside it, for the tray menu's cases.
talvo_test(dictation_tray_e2e_test LABEL e2e SOURCES e2e/dictation_e2e_test.cpp SERVICES tray pulse keyring
  LIBS PkgConfig::HTTPLIB TIMEOUT 600)
foreach(t dictation_e2e_test dictation_tray_e2e_test)
  add_dependencies(${t} talvo text_sink xtest-key)
endforeach()
set_tests_properties(dictation_e2e_test PROPERTIES ENVIRONMENT_MODIFICATION "GTEST_FILTER=set:DictationE2ETest.*")
set_tests_properties(dictation_tray_e2e_test PROPERTIES
  ENVIRONMENT_MODIFICATION "GTEST_FILTER=set:DictationTrayE2ETest.*")
talvo_test(dictation_flow_test LABEL unit QT SOURCES unit/dictation_flow_test.cpp)
talvo_test(recording_tail_test LABEL unit QT SOURCES unit/recording_tail_test.cpp)
talvo_test(history_test LABEL unit QT SOURCES unit/history_test.cpp)
# SIGTERM and SIGINT in each state a user can leave Talvo in.
talvo_test(termination_e2e_test LABEL e2e SOURCES e2e/termination_e2e_test.cpp SERVICES tray pulse keyring
  LIBS PkgConfig::HTTPLIB TIMEOUT 600)
add_dependencies(termination_e2e_test talvo xtest-key)
# Mounts a small tmpfs over its data folder in a mount namespace of its own (as root).
talvo_test(kept_recording_test LABEL unit QT SOURCES unit/kept_recording_test.cpp)
# A dictation into a native Wayland program on a headless sway and on a virtual KWin.
talvo_test(dictation_wayland_e2e_test LABEL e2e debian13 SOURCES e2e/dictation_wayland_e2e_test.cpp
  SERVICES sway pulse keyring LIBS PkgConfig::HTTPLIB Qt6::DBus talvo_wayland_protocols TIMEOUT 300)
talvo_test(dictation_kwin_e2e_test LABEL e2e debian13 SOURCES e2e/dictation_wayland_e2e_test.cpp
  SERVICES kwin pulse keyring LIBS PkgConfig::HTTPLIB Qt6::DBus talvo_wayland_protocols TIMEOUT 300)
# On GNOME the keys go through the portal frontend, with a backend typing into mutter.
talvo_test(dictation_gnome_e2e_test LABEL e2e debian13 SOURCES e2e/dictation_wayland_e2e_test.cpp
  SERVICES gnome pulse LIBS PkgConfig::HTTPLIB Qt6::DBus talvo_wayland_protocols TIMEOUT 300)
foreach(t dictation_wayland_e2e_test dictation_kwin_e2e_test dictation_gnome_e2e_test)
  add_dependencies(${t} talvo paste_sink wl-key)
endforeach()
set_tests_properties(dictation_wayland_e2e_test PROPERTIES ENVIRONMENT_MODIFICATION "GTEST_FILTER=set:DictationSwayE2ETest.*")
# KWin 5 reads the right Super key's line (as Talvo writes it with consent) only when it starts.
set_tests_properties(dictation_kwin_e2e_test PROPERTIES ENVIRONMENT_MODIFICATION
  "GTEST_FILTER=set:DictationKwinE2ETest.*;TALVO_TEST_KWINRC=set:${CMAKE_CURRENT_SOURCE_DIR}/e2e/kwinrc-talvo-meta")
set_tests_properties(dictation_gnome_e2e_test PROPERTIES ENVIRONMENT_MODIFICATION "GTEST_FILTER=set:DictationGnomeE2ETest.*")
