talvo_test(talvo_icon_test LABEL unit SOURCES unit/talvo_icon_test.cpp QT)
talvo_test(hud_test LABEL unit SOURCES unit/hud_test.cpp QT)
talvo_test(status_menu_test LABEL integration SOURCES integration/status_menu_test.cpp QT SERVICES keyring)
talvo_test(panel_window_test LABEL integration SOURCES integration/panel_window_test.cpp QT SERVICES x11 compositor)
