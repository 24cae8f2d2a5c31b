#!/usr/bin/env bash
# portal-check.sh gnome TALVO | kde TEST_BINARY : run by desktop.sh inside the Debian 13
# tree (debian13-stage.sh runs both), or by hand:
#   in-trixie.sh --root ROOT gnome -- tests/services/debian13/portal-check.sh gnome /usr/bin/talvo
# The hotkey through the desktop's own GlobalShortcuts portal.
#   gnome  TALVO (the installed one), its shortcut pre-granted through gsettings as
#          <Super>F9: bound through the portal; the key, pressed as real key events through
#          mutter's RemoteDesktop, reaches it and starts a dictation (its log shows both);
#          ended with SIGTERM, a second TALVO within the same gnome-shell falls back to the
#          custom keybinding and says why.
#   kde    TEST_BINARY's TheDesktopsOwnPortal (KDE's Talvo speaks to KGlobalAccel itself):
#          bound without a dialog, and Activated when KGlobalAccel fires the portal's
#          component, once in a run whose predecessor was killed while bound, once more.
set -u
readonly TIMEOUT=${TALVO_DESKTOP_TIMEOUT:-60} # seconds a step may take on a loaded machine
desk=${1:-}
bin=${2:-}
[[ ($desk == gnome || $desk == kde) && -x $bin ]] || {
  echo "usage: portal-check.sh gnome TALVO | kde TEST_BINARY" >&2
  exit 2
}
logs=${TALVO_DESKTOP_LOGS:-/tmp}
pid=
fail() {
  printf 'portal-check: %s\n' "$1" >&2
  [[ -n ${2:-} && -s $2 ]] && { printf -- '--- end of %s ---\n' "${2##*/}" >&2; tail -n 30 "$2" >&2; }
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
  exit 1
}
# Waits for "$@" to succeed while process $pid lives; never a guessed sleep.
wait_for() { # what log command...
  local what=$1 log=$2 deadline=$((SECONDS + TIMEOUT))
  shift 2
  until "$@" >/dev/null; do
    kill -0 "$pid" 2>/dev/null || fail "$what: the process exited first" "$log"
    ((SECONDS < deadline)) || fail "$what: not within $TIMEOUT s" "$log"
    sleep 0.05
  done
}
portal_has_shortcuts() {
  gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.portal.GlobalShortcuts version >/dev/null 2>&1
}
# The host registry knows a program by its installed desktop entry; the package brings one.
[[ -f /usr/share/applications/nl.talvo.Talvo.desktop ]] ||
  printf '[Desktop Entry]\nType=Application\nName=Talvo\nExec=%s\n' "$bin" >/usr/share/applications/nl.talvo.Talvo.desktop
pid=$$
wait_for "the GlobalShortcuts portal" /dev/null portal_has_shortcuts
pid=

if [[ $desk == kde ]]; then
  TALVO_TEST_TMP=$(mktemp -d /tmp/portal-check.XXXXXX)
  export TALVO_TEST_TMP
  component() {
    gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
      --method org.kde.KGlobalAccel.allComponents 2>/dev/null | grep -q -i "/component/[A-Za-z0-9_]*talvo"
  }
  export TALVO_TEST_PRESS_COMMAND='c=$(gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
    --method org.kde.KGlobalAccel.allComponents | grep -o "/component/[A-Za-z0-9_]*" | grep -i talvo | head -n 1)
    gdbus call --session --dest org.kde.kglobalaccel --object-path "$c" \
      --method org.kde.kglobalaccel.Component.invokeShortcut toggle-dictation'
  out=$logs/portal-test.log
  # The first is killed once bound (its component registered), so that its session is
  # never closed.
  TALVO_TEST_PRESS_COMMAND='sleep 60' "$bin" --gtest_filter='*TheDesktopsOwnPortal*' >"$out" 2>&1 &
  pid=$!
  wait_for "the portal's KGlobalAccel component" "$out" component
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  pid=
  for run in 1 2; do
    timeout 60 "$bin" --gtest_filter='*TheDesktopsOwnPortal*' >"$out" 2>&1 ||
      fail "run $run: the portal did not bind or deliver the key" "$out"
    echo "portal-check: run $run on KDE: $(grep -a -E 'answer after|press\(es\)' "$out" | tr '\n' ' ')"
  done
  exit 0
fi

home=$(mktemp -d /tmp/portal-home.XXXXXX)
applog=$home/.local/share/Talvo/app.log
out=$logs/talvo-portal.log
gsettings set org.gnome.settings-daemon.global-shortcuts applications "['nl.talvo.Talvo']"
gsettings set org.gnome.settings-daemon.global-shortcuts.application:/org/gnome/settings-daemon/global-shortcuts/nl.talvo.Talvo/ \
  shortcuts "[('toggle-dictation', {'shortcuts': <['<Super>F9']>, 'description': <'Dictate'>})]"
# Lines of app.log past the first $from that hold $1.
from=0
logged() { tail -n "+$((from + 1))" "$applog" 2>/dev/null | grep -q -- "$1"; }
start_talvo() {
  from=0
  [[ -f $applog ]] && from=$(wc -l <"$applog")
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share "$bin" >>"$out" 2>&1 &
  pid=$!
}
stop_talvo() {
  local deadline=$((SECONDS + TIMEOUT)) status
  kill -TERM "$pid"
  while kill -0 "$pid" 2>/dev/null && [[ $(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) != Z ]]; do
    ((SECONDS < deadline)) || fail "talvo did not end within $TIMEOUT s of SIGTERM" "$applog"
    sleep 0.05
  done
  wait "$pid"
  status=$?
  pid=
  ((status == 0)) || fail "talvo exited with status $status on SIGTERM" "$applog"
}

start_talvo
wait_for "talvo's shortcut bound through the portal" "$applog" logged 'Sneltoetsportaal: gebonden als'
echo "portal-check: GNOME bound it: $(grep -a -o 'Sneltoetsportaal: gebonden als.*' "$applog" | tail -n 1)"
# Real key events on mutter's seat: Super+F9, after an Escape that closes the overview a
# fresh gnome-shell opens with. The session, one D-Bus connection, ends with its caller.
python3 - <<'PY' >>"$out" 2>&1 || fail "mutter's RemoteDesktop did not take the keys" "$out"
import dbus, time
bus = dbus.SessionBus()
name = "org.gnome.Mutter.RemoteDesktop"
path = dbus.Interface(bus.get_object(name, "/org/gnome/Mutter/RemoteDesktop"), name).CreateSession()
session = dbus.Interface(bus.get_object(name, path), name + ".Session")
session.Start()
for sym, down in [(0xff1b, True), (0xff1b, False), (0xffeb, True), (0xffc6, True), (0xffc6, False), (0xffeb, False)]:
    session.NotifyKeyboardKeysym(dbus.UInt32(sym), down)
    time.sleep(0.05)  # key events apart, as a hand types them
session.Stop()
PY
wait_for "Activated for talvo's shortcut" "$applog" logged 'Sneltoetsportaal: toets ingedrukt'
# The dictation's first word on the microphone, after the press: it opened one or says why not.
started() { tail -n "+$((from + 1))" "$applog" | sed -n '/toets ingedrukt/,$p' | grep -a -i -o 'microfoon.*'; }
wait_for "a dictation started by the key" "$applog" started
echo "portal-check: the key reached talvo and toggled a dictation: $(started | head -n 1)"
stop_talvo

start_talvo
wait_for "the second talvo's fallback" "$applog" logged 'Sneltoetsportaal niet gebruikt'
echo "portal-check: a second talvo in this gnome-shell: $(grep -a -o 'Sneltoetsportaal niet gebruikt.*' "$applog" | tail -n 1)"
stop_talvo
