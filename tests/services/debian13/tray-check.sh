#!/usr/bin/env bash
# tray-check.sh TALVO : run by desktop.sh inside the Debian 13 tree.
#
# Starts TALVO with a fresh HOME, waits until its StatusNotifierItem is registered with the
# session's watcher (an item owned by TALVO's own process), ends it with SIGTERM and
# fails unless it exits with status 0.
set -u
readonly TIMEOUT=${TALVO_DESKTOP_TIMEOUT:-60}
talvo=${1:?usage: tray-check.sh TALVO}
log=${TALVO_DESKTOP_LOGS:-/tmp}/talvo.log
home=$(mktemp -d /tmp/talvo-home.XXXXXX)

fail() {
  printf 'tray-check: %s\n' "$1" >&2
  [[ -s $log ]] && { printf -- '--- end of talvo.log ---\n' >&2; tail -n 30 "$log" >&2; }
  [[ -n ${pid:-} ]] && kill -KILL "$pid" 2>/dev/null
  exit 1
}

# Bus names of the registered items ("name/path" each; GNOME's watcher writes "name@/path").
items() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    RegisteredStatusNotifierItems 2>/dev/null | grep -o "'[^']*'" | tr -d "'" | sed 's#@\{0,1\}/.*##'
}
owner_pid() { # bus name
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$1" 2>/dev/null |
    grep -o '[0-9][0-9]*' | tail -n 1
}
registered() {
  local name
  for name in $(items); do
    [[ $(owner_pid "$name") == "$pid" ]] && return 0
  done
  return 1
}

HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share "$talvo" >"$log" 2>&1 &
pid=$!
deadline=$((SECONDS + TIMEOUT))
until registered; do
  kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "talvo exited ($?) before its tray item registered"; }
  ((SECONDS < deadline)) || fail "no tray item of talvo (pid $pid) within $TIMEOUT s; items: $(items | tr '\n' ' ')"
  sleep 0.05
done
echo "tray-check: talvo's tray item is registered on ${XDG_CURRENT_DESKTOP:-?} (${WAYLAND_DISPLAY:-no Wayland})"
kill -TERM "$pid"
deadline=$((SECONDS + TIMEOUT))
while kill -0 "$pid" 2>/dev/null && [[ $(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) != Z ]]; do
  ((SECONDS < deadline)) || fail "talvo did not end within $TIMEOUT s of SIGTERM"
  sleep 0.05
done
wait "$pid"
status=$?
pid=
((status == 0)) || fail "talvo exited with status $status on SIGTERM"
echo "tray-check: talvo ended with status 0 on SIGTERM"
