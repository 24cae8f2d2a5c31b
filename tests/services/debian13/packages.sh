# shellcheck shell=bash disable=SC2034
# Sourced by make-tree.sh: the package sets of the Debian 13 testbed, installed without
# recommends so that each set holds what it names and what that needs, nothing more.
# Changing a set changes the cache key, so the next run makes the tree again.

# A session bus, X and Wayland clients, the portal frontend, and what run-with.sh uses
# for its x11/tray/compositor/keyring services inside the tree, and the tools the e2e
# tests use (screenshots through ImageMagick, xkbcomp, xdotool).
TESTBED_BASE=(
  dbus dbus-user-session python3-gi python3-dbus xvfb xauth x11-utils xdotool xclip wl-clipboard
  wayland-utils xdg-desktop-portal libgl1-mesa-dri gir1.2-gtk-4.0 xwayland iproute2
  fonts-dejavu-core procps libglib2.0-bin trayer xcompmgr gnome-keyring libsecret-tools dbus-bin
  ca-certificates locales imagemagick x11-xkb-utils
)
# GNOME 48; the AppIndicator extension is the StatusNotifierWatcher GNOME users install
# to get tray items at all (gnome-shell has none of its own).
TESTBED_GNOME=(
  gnome-shell mutter xdg-desktop-portal-gnome gnome-settings-daemon gsettings-desktop-schemas
  flatpak libei-dev at-spi2-core gnome-shell-extension-appindicator
)
# KDE Plasma 6.3's compositor and the session daemons a tray item meets there.
TESTBED_KDE=(
  kwin-wayland kwin-common pipewire xdg-desktop-portal-kde kglobalacceld plasma-workspace-data
  qt6-wayland
)
# sway 1.10; its bar is the tray host (and watcher) there.
TESTBED_SWAY=(sway xdg-desktop-portal-wlr wtype foot)
# Building Talvo comes from scripts/install-deps.sh itself (run inside); these are the test
# libraries a build with tests needs on top.
TESTBED_BUILD_EXTRA=(libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev)
