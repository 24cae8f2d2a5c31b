# The Settings and About windows.
find_package(Qt6 REQUIRED COMPONENTS Test)
talvo_test(settings_window_test LABEL integration SOURCES integration/settings_window_test.cpp
  QT SERVICES keyring LIBS Qt6::Test)
talvo_test(about_window_test LABEL unit SOURCES unit/about_window_test.cpp QT LIBS Qt6::Test)
talvo_test(window_screenshots_test LABEL integration SOURCES integration/window_screenshots_test.cpp
  QT SERVICES x11 LIBS Qt6::Test)
# The same windows at twice the scale, on a screen that holds them.
add_test(NAME window_screenshots_2x_test
  COMMAND ${TALVO_RUN_WITH} x11 -- $<TARGET_FILE:window_screenshots_test>)
set_tests_properties(window_screenshots_2x_test PROPERTIES LABELS integration TIMEOUT 300
  ENVIRONMENT "QT_SCALE_FACTOR=2;TALVO_TEST_SCREEN=2560x1600;TALVO_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR};TALVO_TEST_BINARY_DIR=${PROJECT_BINARY_DIR};${TALVO_TEST_SANITIZER_ENV}")
talvo_test(settings_microphone_test LABEL integration QT SOURCES integration/settings_microphone_test.cpp)
