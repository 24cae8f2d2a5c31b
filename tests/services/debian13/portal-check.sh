#!/usr/bin/env bash
# portal-check.sh gnome|kde TEST_BINARY : run by desktop.sh inside the Debian 13 tree, by hand:
#   in-trixie.sh --root ROOT gnome -- tests/services/debian13/portal-check.sh gnome \
#     /src/build/tests/portal_global_shortcuts_test
# The hotkey through the desktop's own GlobalShortcuts portal: TEST_BINARY's
# TheDesktopsOwnPortal binds Talvo's shortcut and waits for the key. GNOME's is pre-granted
# through gsettings as <Super>F9 and pressed as real key events through mutter's
# RemoteDesktop; KDE's is fired through KGlobalAccel's invokeShortcut (the portal's own
# component). Three runs in the same desktop: the first killed while bound, so that its
# session is never closed, then two that must each get the key.
set -u
desk=${1:?usage: portal-check.sh gnome|kde TEST_BINARY}
bin=${2:?usage: portal-check.sh gnome|kde TEST_BINARY}
fail() {
  printf 'portal-check: %s\n' "$*" >&2
  exit 1
}
owned() { # bus name
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}
wait_for() { # what command...
  local what=$1 i
  shift
  for ((i = 0; i < 200; i++)); do "$@" && return 0; sleep 0.05; done
  fail "no $what within 10 s"
}
portal_has_shortcuts() {
  gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.portal.GlobalShortcuts version >/dev/null 2>&1
}
# The host registry knows a program by its installed desktop entry, whose program must exist.
printf '[Desktop Entry]\nType=Application\nName=Talvo\nExec=%s\n' "$bin" >/usr/share/applications/nl.talvo.Talvo.desktop
TALVO_TEST_TMP=$(mktemp -d /tmp/portal-check.XXXXXX)
export TALVO_TEST_TMP
# The session bus came up before the desktop: what it starts (the portal backends, GNOME's
# shortcut provider) needs the desktop's display, or it fails to start.
dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE ||
  fail "the bus's activation environment cannot be updated"
case $desk in
  gnome)
    gsettings set org.gnome.settings-daemon.global-shortcuts applications "['nl.talvo.Talvo']"
    gsettings set org.gnome.settings-daemon.global-shortcuts.application:/org/gnome/settings-daemon/global-shortcuts/nl.talvo.Talvo/ \
      shortcuts "[('toggle-dictation', {'shortcuts': <['<Super>F9']>, 'description': <'Dictate'>})]"
    # One D-Bus connection for the whole mutter session: it ends with its caller.
    press=$(mktemp /tmp/portal-check-keys.XXXXXX.py)
    cat >"$press" <<'PY'
import time, dbus
bus = dbus.SessionBus()
name = "org.gnome.Mutter.RemoteDesktop"
path = dbus.Interface(bus.get_object(name, "/org/gnome/Mutter/RemoteDesktop"), name).CreateSession()
session = dbus.Interface(bus.get_object(name, path), name + ".Session")
session.Start()
time.sleep(0.5)  # the seat gets its keyboard with the session
for sym, down in [(0xff1b, True), (0xff1b, False), (0xffeb, True), (0xffc6, True), (0xffc6, False), (0xffeb, False)]:
    session.NotifyKeyboardKeysym(dbus.UInt32(sym), down)
    time.sleep(0.05)
time.sleep(0.5)
session.Stop()
PY
    export TALVO_TEST_PRESS_COMMAND="/usr/bin/python3 $press"
    ;;
  kde)
    export TALVO_TEST_PRESS_COMMAND='c=$(gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
      --method org.kde.KGlobalAccel.allComponents | grep -o "/component/[A-Za-z0-9_]*" | grep -i talvo | head -n 1)
      gdbus call --session --dest org.kde.kglobalaccel --object-path "$c" \
        --method org.kde.kglobalaccel.Component.invokeShortcut toggle-dictation'
    ;;
  *) fail "usage: portal-check.sh gnome|kde TEST_BINARY" ;;
esac
# The frontend started before the activation environment was right: a new one in its place.
/usr/libexec/xdg-desktop-portal -r >"$TALVO_TEST_TMP/xdg-desktop-portal.log" 2>&1 &
wait_for "GlobalShortcuts portal" portal_has_shortcuts

TALVO_TEST_PRESS_COMMAND='sleep 30' timeout -s KILL 3 "$bin" --gtest_filter='*TheDesktopsOwnPortal*' >/dev/null 2>&1
status=0
for run in 1 2; do
  echo "portal-check: run $run on $XDG_CURRENT_DESKTOP"
  timeout 60 "$bin" --gtest_filter='*TheDesktopsOwnPortal*' 2>&1 | grep -a -E "answer after|press\(es\)|OK \]|FAILED \]|Failure" ||
    true
  [[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
done
exit "$status"
