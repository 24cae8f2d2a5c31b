#!/usr/bin/env bash
# debian13-stage.sh DEB TEST_BUILD_DIR (as root)
#
# Talvo on Debian 13 (trixie), in the testbed of tests/services/debian13: the package DEB
# installed into a freshly restored tree; the start-up and tray e2e tests of
# TEST_BUILD_DIR (a Debian 12 build with tests) run there against the installed talvo
# under Xvfb; the installed talvo started under headless GNOME 48, KDE 6.3 and sway 1.10,
# each in namespaces of its own, and ended with SIGTERM and status 0 once its tray item
# is registered; before that, in the same desktops, their GlobalShortcuts portals
# (portal-check.sh: on GNOME the installed talvo and a real key, on KDE TEST_BUILD_DIR's
# portal test); then this clone built from source with trixie's compiler and Qt, and its
# unit tests, and the tests labelled debian13 (the Wayland desktops' own) on trixie's sway,
# KWin and gnome-shell. At the end nothing of it may still be mounted or running.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
testbed=$here/tests/services/debian13/testbed.sh
in_trixie=$here/tests/services/in-trixie.sh
jobs=${TALVO_TEST_JOBS:-$(nproc)}
fail() {
  printf 'debian13: %s\n' "$*" >&2
  exit 1
}
[[ $# -eq 2 ]] || fail "usage: debian13-stage.sh DEB TEST_BUILD_DIR"
[[ $(id -u) -eq 0 ]] || fail "must run as root (chroot and namespaces)"
deb=$(realpath "$1")
tests=$(realpath "$2")
[[ -f $deb ]] || fail "no package at $deb"
[[ -f $tests/CTestTestfile.cmake ]] || fail "$tests is not a build with tests"

step_start=$SECONDS
step() {
  printf -- '-- %s (%d s so far)\n' "$1" $((SECONDS - step_start))
}

work=$(mktemp -d "${TMPDIR:-/var/tmp}/talvo-debian13.XXXXXX")
root=$work/root
cleanup() {
  local status=$?
  # Nothing mounted may remain when the tree goes: rm -rf must never reach a bound folder.
  if "$testbed" leftovers "$root"; then
    rm -rf -- "$work"
  else
    printf 'debian13: %s kept: something of the stage is still mounted or running\n' "$work" >&2
    status=1
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

step "the trixie tree (cached in ${TALVO_TESTBED_CACHE:-/var/cache/talvo-testbed})"
"$testbed" restore "$root"

step "install $(basename "$deb")"
mkdir -p "$root/opt/deb"
cp "$deb" "$root/opt/deb/"
# The package's dependencies come from the archive: this step alone keeps the network.
"$testbed" run --net "$root" -- sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq /opt/deb/*.deb >/tmp/apt.log 2>&1 || { tail -n 30 /tmp/apt.log; exit 1; }'
"$testbed" run "$root" -- sh -c 'test -x /usr/bin/talvo && /usr/libexec/talvo/whisper-cli --help >/dev/null 2>&1' ||
  fail "the installed talvo or its whisper-cli does not run in trixie"

step "start-up and tray e2e tests against the installed talvo, under Xvfb"
# The Debian 12 test binaries run as they are: trixie's libraries keep their ABIs.
"$in_trixie" --root "$root" --bind "$tests" -- sh -c "cd '$tests' && TALVO_TEST_TALVO=/usr/bin/talvo \
  ctest --output-on-failure -R '^(tray_e2e_test|startup_test)\$'"

checks=$here/tests/services/debian13
portal_test=$tests/tests/portal_global_shortcuts_test
[[ -x $portal_test ]] || fail "$tests has no portal_global_shortcuts_test"
for desktop in gnome kde sway; do
  # The shortcut portal first, in a login where no talvo has bound it yet; the tray check
  # after it in the same desktop, which spares a second start of the desktop.
  case $desktop in
    gnome) portal="'$checks/portal-check.sh' gnome /usr/bin/talvo && " ;;
    kde) portal="'$checks/portal-check.sh' kde '$portal_test' && " ;;
    *) portal= ;;
  esac
  step "${portal:+the shortcut portal and }talvo's tray item under $desktop, then SIGTERM"
  "$in_trixie" --root "$root" --bind "$tests" "$desktop" -- \
    bash -c "$portal'$checks/tray-check.sh' /usr/bin/talvo"
done

step "build from source with trixie's GCC and Qt, then the unit tests and the debian13 ones"
mkdir -p "$root/src/talvo"
# The clone as committed plus what is changed or new in it, without build trees.
git -C "$here" ls-files -z --cached --others --exclude-standard |
  (cd "$here" && tar --null -T - -cf - 2>/dev/null) | tar -C "$root/src/talvo" -xf -
# whisper-cli stays out (TALVO_BUNDLE_WHISPER=OFF): the unit tests do not run it, and the
# packaged one was checked above; building every ggml CPU variant would double the stage.
# Built: talvo, the unit tests and those labelled debian13 (each test is the program of
# its name; their helpers come as its dependencies), not the rest. The debian13 ones meet
# trixie's compositors through run-with.sh's sway, kwin and gnome services.
"$testbed" run "$root" -- bash -c "set -e
  cmake -S /src/talvo -B /src/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALVO_WERROR=ON -DTALVO_BUNDLE_WHISPER=OFF -DTALVO_BUILD_BENCH=OFF >/dev/null
  cd /src/build
  targets=\$(ctest -N -L '^(unit|debian13)\$' | awk '/Test +#/ { print \$3 }')
  cmake --build . -j$jobs --target talvo \$targets >/src/build.log 2>&1 || { tail -n 40 /src/build.log; exit 1; }
  echo \"compiler warnings: \$(grep -c 'warning:' /src/build.log || true)\"
  ctest --output-on-failure -j$jobs -L unit --timeout 600
  ctest --output-on-failure -j$jobs -L debian13 --timeout 600"

step "nothing of the stage left mounted or running"
"$testbed" leftovers "$root"
step "done"
