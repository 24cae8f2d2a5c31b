talvo_test(x_key_translation_test LABEL unit SOURCES unit/x_key_translation_test.cpp)
talvo_test(xinput2_key_monitor_test LABEL integration SOURCES integration/xinput2_key_monitor_test.cpp
  SERVICES x11 QT LIBS X11::X11 X11::Xtst)
add_dependencies(xinput2_key_monitor_test xtest-key)
talvo_test(hotkey_detection_test LABEL unit SOURCES unit/hotkey_detection_test.cpp QT)
talvo_test(hotkey_capture_test LABEL unit SOURCES unit/hotkey_capture_test.cpp QT)
talvo_test(warning_alert_test LABEL unit SOURCES unit/warning_alert_test.cpp QT)
talvo_test(hotkey_mode_test LABEL unit SOURCES unit/hotkey_mode_test.cpp QT)
