#!/usr/bin/env bash
# check-deb.sh DEB TEST_BUILD_DIR (as root)
#
# Checks the .deb as a user meets it: lintian, desktop-file-validate and appstreamcli pass;
# it installs with dpkg -i plus apt-get -f install; the installed /usr/bin/talvo starts
# under Xvfb, docks in a tray and passes the start-up tests (run from TEST_BUILD_DIR, a
# build with tests) and its bundled whisper-cli runs; dpkg -r then leaves none of its files behind.
set -euo pipefail
deb=$(realpath "$1")
tests=$(realpath "$2")
fail() {
  printf 'check-deb: %s\n' "$*" >&2
  exit 1
}
[[ $(id -u) -eq 0 ]] || fail "must run as root (it installs and removes the package)"
[[ -f $deb ]] || fail "no package at $deb"

work=$(mktemp -d)
installed=0
cleanup() {
  # A failed check leaves no package behind on the machine.
  if ((installed)); then dpkg -r talvo >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "-- lintian"
# Warnings fail as well: the package has none, and new ones should be looked at.
lintian --info --fail-on error,warning "$deb"

echo "-- desktop entry and AppStream metainfo"
dpkg-deb -x "$deb" "$work/root"
desktops=("$work"/root/usr/share/applications/*.desktop)
metainfos=("$work"/root/usr/share/metainfo/*.metainfo.xml)
[[ -f ${desktops[0]} && -f ${metainfos[0]} ]] || fail "the package has no desktop entry or no metainfo"
desktop-file-validate "${desktops[@]}"
appstreamcli validate --no-net "${metainfos[@]}"

echo "-- install"
if dpkg-query -W -f='${Status}' talvo 2>/dev/null | grep -q "ok installed"; then
  echo "talvo was installed already; it is replaced and removed at the end"
fi
# dpkg leaves the package unconfigured when a dependency is missing; apt-get -f
# install then brings the dependencies.
installed=1
dpkg -i "$deb" || echo "dpkg -i left dependencies to apt-get -f install"
DEBIAN_FRONTEND=noninteractive apt-get -f install -y -q
[[ $(dpkg-query -W -f='${Status}' talvo) == "install ok installed" ]] || fail "talvo is not installed"
dpkg-query -L talvo >"$work/files"
[[ -x /usr/bin/talvo ]] || fail "/usr/bin/talvo is missing"
# The offline engine comes with the package and runs on this machine.
[[ -x /usr/libexec/talvo/whisper-cli ]] || fail "/usr/libexec/talvo/whisper-cli is missing"
/usr/libexec/talvo/whisper-cli --help >/dev/null 2>&1 || fail "/usr/libexec/talvo/whisper-cli --help failed"

echo "-- the installed talvo under Xvfb"
(cd "$tests" && TALVO_TEST_TALVO=/usr/bin/talvo ctest --output-on-failure -R '^(tray_e2e_test|startup_test)$')

echo "-- remove"
dpkg -r talvo
installed=0
dpkg-query -W -f='${Status}' talvo 2>/dev/null | grep -q "ok installed" && fail "talvo is still installed"
# What stays must be a folder another package owns or still has other files in.
left=()
while IFS= read -r path; do
  [[ -e $path || -L $path ]] || continue
  if [[ -d $path && ! -L $path ]]; then
    dpkg-query -S "$path" >/dev/null 2>&1 && continue
    [[ -n $(ls -A "$path") ]] && continue
  fi
  left+=("$path")
done <"$work/files"
((${#left[@]} == 0)) || fail "dpkg -r left behind: ${left[*]}"
echo "-- the package checks out"
