# The hotkey through the desktop's own shortcuts (Wayland sessions).
talvo_test(desktop_key_names_test LABEL unit SOURCES unit/desktop_key_names_test.cpp)
talvo_test(sway_shortcuts_test LABEL integration SOURCES integration/sway_shortcuts_test.cpp QT SERVICES sway)
add_dependencies(sway_shortcuts_test wl-key)
