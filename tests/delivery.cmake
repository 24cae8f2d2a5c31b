# Delivery of the text (clipboard and paste shortcut) and the offline-model offer.
talvo_test(delivery_test LABEL unit SOURCES unit/delivery_test.cpp QT)
talvo_test(model_offer_text_test LABEL unit SOURCES unit/model_offer_text_test.cpp QT)
find_package(Qt6 REQUIRED COMPONENTS Test)
talvo_test(model_offer_test LABEL integration SOURCES integration/model_offer_test.cpp QT
  LIBS PkgConfig::HTTPLIB Qt6::Test TIMEOUT 120)

# The paste shortcut typed through XTest into another X client.
add_executable(paste_sink integration/paste_sink.cpp)
target_link_libraries(paste_sink PRIVATE Qt6::Widgets talvo_warnings)
talvo_test(paste_x11_test LABEL integration SOURCES integration/paste_x11_test.cpp QT SERVICES x11 TIMEOUT 120)
add_dependencies(paste_x11_test paste_sink xtest-key)

# Wayland: the mechanisms chosen per session, and the keymap lookups of the virtual keyboard.
talvo_test(desktop_backends_test LABEL unit SOURCES unit/desktop_backends_test.cpp)
talvo_test(xkb_key_lookup_test LABEL unit SOURCES unit/xkb_key_lookup_test.cpp LIBS PkgConfig::XKBCOMMON)
# The Wayland clipboard and keystroke on a headless sway, into a Qt field on Qt's Wayland platform.
talvo_test(paste_wayland_test LABEL integration debian13 SOURCES integration/paste_wayland_test.cpp QT SERVICES sway
  LIBS talvo_wayland_protocols PkgConfig::XKBCOMMON TIMEOUT 120)
add_dependencies(paste_wayland_test paste_sink)
# The same on a virtual KWin: data-control, and fake input for a program its desktop entry names.
talvo_test(paste_kwin_test LABEL integration debian13 SOURCES integration/paste_kwin_test.cpp QT SERVICES kwin TIMEOUT 120)
add_dependencies(paste_kwin_test paste_sink)
# The RemoteDesktop portal's keyboard (GNOME): its answers, and the real portal frontend with
# a backend that stands in for the consent dialog.
talvo_test(remote_desktop_reply_test LABEL unit SOURCES unit/remote_desktop_reply_test.cpp)
talvo_test(allow_pasting_menu_test LABEL unit SOURCES unit/allow_pasting_menu_test.cpp QT)
talvo_test(portal_remote_desktop_test LABEL "integration;debian13" SOURCES integration/portal_remote_desktop_test.cpp QT LIBS Qt6::DBus
  SERVICES keyring x11 TIMEOUT 120)
add_dependencies(portal_remote_desktop_test paste_sink)
# GNOME 48's Clipboard portal in the same session, through the real frontend and the fake backend.
talvo_test(portal_clipboard_test LABEL "integration;debian13" SOURCES integration/portal_clipboard_test.cpp QT
  LIBS Qt6::DBus SERVICES keyring TIMEOUT 120)
