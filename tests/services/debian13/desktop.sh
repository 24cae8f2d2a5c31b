#!/usr/bin/env bash
# desktop.sh gnome|kde|sway -- COMMAND [ARGS...]
#
# Runs inside the Debian 13 tree (see testbed.sh run): brings up a private system bus, a
# session bus and a headless desktop with a tray watcher on it, hands the desktop's
# displays to what the bus starts on demand (the portals), runs COMMAND there with
# WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_CURRENT_DESKTOP and a fresh HOME set,
# then stops everything it started by PID, newest first, and exits with COMMAND's status.
#   gnome  gnome-shell 48 --headless --virtual-monitor, AppIndicator extension enabled
#   kde    kwin_wayland 6.3 --virtual with Xwayland; sni-watcher.py as the panel's watcher
#   sway   sway 1.10 on the headless wlroots backend; swaybar is the tray watcher
set -u
readonly TIMEOUT=${TALVO_DESKTOP_TIMEOUT:-60} # seconds a piece may take on a loaded machine
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
desktop=${1:-}
[[ ${2:-} == -- && $# -ge 3 ]] || { echo "usage: desktop.sh gnome|kde|sway -- COMMAND..." >&2; exit 2; }
shift 2

T=$(mktemp -d /tmp/desktop.XXXXXX)
mkdir -p "$T/home" "$T/logs"
export HOME=$T/home XDG_RUNTIME_DIR=/run/user/0 TALVO_DESKTOP_LOGS=$T/logs
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

pids=()
exec 4>&2
cleanup() {
  local i pid n name status
  trap '' TERM INT HUP
  # bash's own notice of a child killed by a signal goes to the log; the line below says it.
  exec 2>>"$T/logs/stop.log"
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    name=$(cat "/proc/$pid/comm" 2>/dev/null)
    kill -TERM "$pid" 2>/dev/null || continue
    for ((n = 0; n < 500; n++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid"
    status=$?
    # gnome-shell 48 often crashes on SIGTERM: worth a line, not a failure of the run.
    ((status <= 128 || status == 143)) ||
      printf 'desktop.sh: %s (%s) ended with status %s on SIGTERM\n' "$name" "$pid" "$status" >&4
  done
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

failed() { # what log
  printf 'desktop.sh: %s\n' "$1" >&2
  [[ -s $2 ]] && { printf -- '--- end of %s ---\n' "${2##*/}" >&2; tail -n 30 "$2" >&2; }
  exit 1
}
# Waits for "$@" to succeed while process $1 lives, polling; never a guessed sleep.
wait_for() { # pid what log command...
  local pid=$1 what=$2 log=$3 deadline
  shift 3
  deadline=$((SECONDS + TIMEOUT))
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || failed "$what: the process exited" "$log"
    ((SECONDS < deadline)) || failed "$what: not within $TIMEOUT s" "$log"
    sleep 0.02
  done
}
start() { # log command... ; sets pid
  local log=$1
  shift
  "$@" </dev/null >>"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
}
on_session_bus() { # name
  [[ $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null) == "(true,)" ]]
}
socket_exists() { [[ -S $1 ]]; }
# The compositor picks its socket's name; the first wayland-N socket is its.
wayland_socket() {
  local s
  for s in "$XDG_RUNTIME_DIR"/wayland-[0-9]*; do
    [[ -S $s ]] && { WAYLAND_DISPLAY=${s##*/}; return 0; }
  done
  return 1
}

# A system bus of our own (the namespace has a fresh /run): gnome-shell and the portals
# ask it for logind, accounts and the like, and get "not provided" instead of hanging.
log=$T/logs/system-bus.log
mkdir -p /run/dbus
start "$log" dbus-daemon --system --nofork --nopidfile
wait_for "$pid" "the system bus" "$log" socket_exists /run/dbus/system_bus_socket

# What the bus starts on demand (the portals, GNOME's shortcut provider) inherits the bus's
# environment: the session's kind now, its displays once the desktop has made them.
export XDG_SESSION_TYPE=wayland
case $desktop in
  gnome) export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome ;;
  kde) export XDG_CURRENT_DESKTOP=KDE ;;
  sway) export XDG_CURRENT_DESKTOP=sway ;;
esac
log=$T/logs/session-bus.log
start "$log" dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus"
wait_for "$pid" "the session bus" "$log" socket_exists "$XDG_RUNTIME_DIR/bus"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
wait_for "$pid" "the session bus" "$log" on_session_bus org.freedesktop.DBus

log=$T/logs/$desktop.log
case $desktop in
  gnome)
    extension=$(basename /usr/share/gnome-shell/extensions/*appindicator*)
    gsettings set org.gnome.shell enabled-extensions "['$extension']" 2>>"$log" ||
      failed "cannot enable $extension" "$log"
    start "$log" gnome-shell --headless --wayland --virtual-monitor 1280x800
    compositor=$pid
    wait_for "$pid" "gnome-shell" "$log" on_session_bus org.gnome.Shell
    wait_for "$pid" "gnome-shell's Wayland socket" "$log" wayland_socket
    wait_for "$pid" "the AppIndicator extension" "$log" on_session_bus org.kde.StatusNotifierWatcher
    ;;
  kde)
    start "$log" kwin_wayland --virtual --width 1280 --height 800 --xwayland --no-lockscreen
    compositor=$pid
    wait_for "$pid" "kwin_wayland's Wayland socket" "$log" wayland_socket
    wait_for "$pid" "kwin_wayland" "$log" on_session_bus org.kde.KWin
    start "$T/logs/watcher.log" python3 "$HERE/sni-watcher.py"
    wait_for "$pid" "the tray watcher" "$T/logs/watcher.log" on_session_bus org.kde.StatusNotifierWatcher
    ;;
  sway)
    cat >"$T/sway.conf" <<'CFG'
output HEADLESS-1 resolution 1280x800
bar {
  position top
  tray_output *
}
CFG
    start "$log" env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
      sway -c "$T/sway.conf"
    compositor=$pid
    wait_for "$pid" "sway's Wayland socket" "$log" wayland_socket
    wait_for "$pid" "swaybar's tray" "$log" on_session_bus org.kde.StatusNotifierWatcher
    ;;
  *) failed "unknown desktop '$desktop' (known: gnome kde sway)" /dev/null ;;
esac
export WAYLAND_DISPLAY
# Talvo is an X11 client: its display is the compositor's Xwayland, whose socket is the
# only one in this namespace's fresh /tmp.
x11_socket() {
  local s
  for s in /tmp/.X11-unix/X[0-9]*; do
    [[ -S $s ]] && { DISPLAY=:${s##*/X}; return 0; }
  done
  return 1
}
wait_for "$compositor" "Xwayland's socket" "$log" x11_socket
export DISPLAY
# mutter's Xwayland admits the clients that have its cookie, which it writes here.
mutter_cookie() {
  local a
  for a in "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*; do
    [[ -s $a ]] && { XAUTHORITY=$a; return 0; }
  done
  return 1
}
if [[ $desktop == gnome ]]; then
  wait_for "$compositor" "mutter's Xwayland cookie" "$log" mutter_cookie
  export XAUTHORITY
fi

dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY 2>>"$log" ||
  failed "the session bus's activation environment cannot be updated" "$log"

"$@" &
command=$!
pids+=("$command")
wait "$command"
status=$?
pids=("${pids[@]:0:${#pids[@]}-1}")
exit "$status"
