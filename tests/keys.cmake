talvo_test(x_key_translation_test LABEL unit SOURCES unit/x_key_translation_test.cpp)
talvo_test(xinput2_key_monitor_test LABEL integration SOURCES integration/xinput2_key_monitor_test.cpp
  SERVICES x11 QT LIBS X11::X11 X11::Xtst)
add_dependencies(xinput2_key_monitor_test xtest-key)
