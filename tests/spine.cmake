talvo_test(config_test LABEL unit SOURCES unit/config_test.cpp)
talvo_test(app_log_test LABEL "unit;threaded" SOURCES unit/app_log_test.cpp)
talvo_test(hotkey_test LABEL unit SOURCES unit/hotkey_test.cpp)
