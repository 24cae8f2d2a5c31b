# `cpack -G DEB` in a build folder makes talvo_<version>_<arch>.deb from the install rules.
set(TALVO_PACKAGE_MAINTAINER_NAME "The Talvo developers" CACHE STRING "Maintainer of the .deb (name)")
set(TALVO_PACKAGE_MAINTAINER_EMAIL "support@talvo.app" CACHE STRING "Maintainer of the .deb (e-mail address)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvo)
set(CPACK_PACKAGE_VENDOR "${TALVO_PACKAGE_MAINTAINER_NAME}")
set(CPACK_PACKAGE_CONTACT "${TALVO_PACKAGE_MAINTAINER_NAME} <${TALVO_PACKAGE_MAINTAINER_EMAIL}>")
# Debian packages install into /usr: package.sh configures with CMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# Only what a user installs: the program and its desktop files, never tests or tools.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TALVO_WEBSITE_URL}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries it links, as dpkg-shlibdeps finds them, plus what it loads at run time:
# Qt's X11 platform plugin, the sound theme and libcanberra's PulseAudio backend for the
# feedback sounds, and the CA certificates for HTTPS.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, sound-theme-freedesktop, libcanberra-pulse, ca-certificates")
# A sound server to record from, a Secret Service for the API keys, and a tray host.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, gnome-keyring | keepassxc")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-shell-extension-appindicator")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "dictation into any application, from the system tray
Press a global hotkey, speak, press it again: Talvo records the microphone,
turns the speech into text and pastes it into the application that has the
keyboard focus. The text comes from OpenAI or Groq with your own API key, or
offline from whisper.cpp's whisper-cli with a model Talvo downloads once.
.
It lowers the music while you speak, shows a small level meter, keeps the
last recording so no dictation is lost, and lives in the system tray, in
Dutch or English. The hotkey and pasting need an X11 session (or X11
applications under Xwayland).")

include(CPack)
