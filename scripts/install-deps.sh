#!/usr/bin/env bash
# Installs what Talvo needs on Debian 12 or 13: `install-deps.sh` for building and running it,
# `install-deps.sh --package` for making the .deb as well, `install-deps.sh --tests` for the
# test suite, the package check (headless services included) and the benchmarks.
set -euo pipefail

# The fuzz builds' clang and its sanitizer runtimes carry the release's LLVM version in
# their names; the other scripts find whichever is installed (scripts/clang-tools.sh).
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
case "$codename" in
  bookworm) CLANG_PACKAGES=(clang-14 libclang-rt-14-dev) ;;
  trixie) CLANG_PACKAGES=(clang-19 libclang-rt-19-dev) ;;
  *) CLANG_PACKAGES=(clang libclang-rt-dev) ;;  # the release's default LLVM
esac

BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev libpulse-dev libsoxr-dev libsecret-1-dev libcanberra-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libx11-dev libxi-dev libxtst-dev libxkbcommon-dev
  libwayland-dev wayland-protocols plasma-wayland-protocols
  libglib2.0-dev
)
RUN_PACKAGES=(
  sound-theme-freedesktop libcanberra-pulse ca-certificates qt6-qpa-plugins
)
# Making the .deb (dpkg-shlibdeps, file) and checking it.
PACKAGE_PACKAGES=(dpkg-dev file lintian desktop-file-utils appstream)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth xdotool xclip x11-utils imagemagick trayer xcompmgr fonts-dejavu-core fonts-noto-color-emoji
  fonts-urw-base35
  pulseaudio pulseaudio-utils gnome-keyring dbus libglib2.0-bin libsecret-tools
  espeak-ng sox python3 curl procps x11-xkb-utils
  strace dbus-bin
  sway xwayland wl-clipboard qt6-wayland kwin-wayland libkf5service-bin
  gnome-shell gnome-settings-daemon gnome-settings-daemon-common python3-dbusmock
  xdg-desktop-portal python3-dbus python3-gi
  xterm lxterminal
  debootstrap zstd iproute2 util-linux
  "${CLANG_PACKAGES[@]}" clang-format clang-tidy
)

packages=("${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}")
case "${1:-}" in
  "") ;;
  --package) packages+=("${PACKAGE_PACKAGES[@]}") ;;
  --tests) packages+=("${PACKAGE_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 [--package | --tests]" >&2; exit 2 ;;
esac

SUDO=
if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi

# Skip the package lists' refresh when everything is already there.
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
