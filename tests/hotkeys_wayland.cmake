# The hotkey through the desktop's own shortcuts (Wayland sessions).
talvo_test(desktop_key_names_test LABEL unit SOURCES unit/desktop_key_names_test.cpp)
talvo_test(shortcut_repeat_filter_test LABEL unit SOURCES unit/shortcut_repeat_filter_test.cpp)
talvo_test(sway_shortcuts_test LABEL integration debian13 SOURCES integration/sway_shortcuts_test.cpp QT SERVICES sway)
add_dependencies(sway_shortcuts_test wl-key)
talvo_test(gnome_keybinding_list_test LABEL unit SOURCES unit/gnome_keybinding_list_test.cpp)
talvo_test(gnome_keybindings_test LABEL integration SOURCES integration/gnome_keybindings_test.cpp)
talvo_test(shortcut_choice_test LABEL unit SOURCES unit/shortcut_choice_test.cpp)
talvo_test(desktop_shortcut_consent_test LABEL unit SOURCES unit/desktop_shortcut_consent_test.cpp QT)
talvo_test(desktop_shortcut_hold_test LABEL unit SOURCES unit/desktop_shortcut_hold_test.cpp QT)
talvo_test(gnome_shortcut_test LABEL integration debian13 SOURCES integration/gnome_shortcut_test.cpp QT SERVICES gnome)
talvo_test(wayland_hotkey_e2e_test LABEL e2e debian13 SOURCES e2e/wayland_hotkey_e2e_test.cpp SERVICES sway pulse keyring)
add_dependencies(wayland_hotkey_e2e_test talvo wl-key)
talvo_test(kwin_modifier_only_test LABEL unit SOURCES unit/kwin_modifier_only_test.cpp)
foreach(t kglobalaccel_shortcuts_test kwin_modifier_key_test)
  talvo_test(${t} LABEL integration SOURCES integration/kglobalaccel_shortcuts_test.cpp QT
    SERVICES kwin LIBS Qt6::DBus talvo_wayland_protocols)
endforeach()
set_property(TEST kglobalaccel_shortcuts_test APPEND PROPERTY LABELS debian13)
set_tests_properties(kglobalaccel_shortcuts_test PROPERTIES
  ENVIRONMENT_MODIFICATION "GTEST_FILTER=set:-*TheModifierLine*")
set_tests_properties(kwin_modifier_key_test PROPERTIES ENVIRONMENT_MODIFICATION
  "GTEST_FILTER=set:*TheModifierLine*;TALVO_TEST_KWINRC=set:${CMAKE_CURRENT_SOURCE_DIR}/integration/kwinrc-talvo-alt")
# The GlobalShortcuts portal: its trigger names and answers, and the real portal frontend
# with a backend standing in for the desktop's confirmation dialog.
talvo_test(global_shortcuts_reply_test LABEL unit SOURCES unit/global_shortcuts_reply_test.cpp)
talvo_test(portal_global_shortcuts_test LABEL "integration;debian13" SOURCES integration/portal_global_shortcuts_test.cpp
  QT LIBS Qt6::DBus SERVICES keyring TIMEOUT 120)
# The GlobalShortcuts portal as KDE serves it: the real frontend and KDE's backend, real
# keys on KWin's seat; each key in a KWin of its own.
foreach(key held_key modifier_alone)
  talvo_test(portal_kde_${key}_test LABEL "integration;debian13" SOURCES integration/portal_kde_shortcuts_test.cpp
    QT SERVICES kwin LIBS Qt6::DBus talvo_wayland_protocols TIMEOUT 120)
  set_tests_properties(portal_kde_${key}_test PROPERTIES ENVIRONMENT_MODIFICATION "GTEST_FILTER=set:*/${key}")
endforeach()
set_tests_properties(portal_global_shortcuts_test PROPERTIES
  ENVIRONMENT_MODIFICATION "GTEST_FILTER=set:-PortalGnomeDialogTest.*")
# GNOME 48's own confirmation dialog, answered by keyboard: one gnome-shell per case, as
# GNOME serves a program one working session per login.
foreach(answer Add Cancel)
  string(TOLOWER ${answer} _answer)
  talvo_test(portal_gnome_dialog_${_answer}_test LABEL "integration;debian13"
    SOURCES integration/portal_global_shortcuts_test.cpp QT LIBS Qt6::DBus SERVICES gnome TIMEOUT 240)
  set_tests_properties(portal_gnome_dialog_${_answer}_test PROPERTIES
    ENVIRONMENT_MODIFICATION "GTEST_FILTER=set:PortalGnomeDialogTest.${answer}InTheDialog*")
  # GNOME 43 (Debian 12) has no shortcut provider: no gnome-shell started for nothing.
  if(NOT EXISTS /usr/libexec/gnome-control-center-global-shortcuts-provider)
    set_tests_properties(portal_gnome_dialog_${_answer}_test PROPERTIES DISABLED TRUE)
  endif()
endforeach()
