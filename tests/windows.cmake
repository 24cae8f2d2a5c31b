# The Settings and About windows.
find_package(Qt6 REQUIRED COMPONENTS Test)
talvo_test(settings_window_test LABEL integration SOURCES integration/settings_window_test.cpp
  QT SERVICES keyring LIBS Qt6::Test)
talvo_test(about_window_test LABEL unit SOURCES unit/about_window_test.cpp QT LIBS Qt6::Test)
talvo_test(window_screenshots_test LABEL integration SOURCES integration/window_screenshots_test.cpp
  QT SERVICES x11 keyring LIBS Qt6::Test)
