#!/usr/bin/env bash
# run-with.sh [SERVICE...] -- COMMAND [ARGS...]
#
# Runs COMMAND with a fresh private HOME/XDG folder and private instances of the named
# services, then stops them and exits with COMMAND's status. SERVICE is any of:
#   x11         Xvfb on a free display (DISPLAY), 1280x800 pixels unless
#               TALVO_TEST_SCREEN gives another size (WIDTHxHEIGHT)
#   tray        x11 plus a system tray host (trayer)
#   compositor  x11 plus a compositing manager (xcompmgr)
#   pulse       a PulseAudio daemon with null sinks "speakers" (default) and "micfeed"
#               (PULSE_SERVER, TALVO_TEST_PULSE_PID, TALVO_TEST_MICFEED)
#   keyring     a private D-Bus session bus with an unlocked gnome-keyring Secret Service
#   sway        a headless sway (wlroots) with its Xwayland (WAYLAND_DISPLAY, SWAYSOCK,
#               DISPLAY of the Xwayland, TALVO_TEST_SWAY_PID)
#   kwin        a virtual KWin (KDE) with its Xwayland (WAYLAND_DISPLAY, DISPLAY,
#               TALVO_TEST_KWIN_PID); it reads desktop entries a test adds to
#               $XDG_DATA_HOME/applications once TALVO_TEST_KBUILDSYCOCA (the KService
#               cache builder of KWin's generation) has run. It is on a private
#               session bus with the command (DBUS_SESSION_BUS_ADDRESS), KGlobalAccel
#               included; with keyring the keyring joins that bus. TALVO_TEST_KWINRC names
#               a kwinrc it starts with
#   gnome       keyring plus a headless gnome-shell on it, with a mock logind on a private
#               system bus and gsd-media-keys (WAYLAND_DISPLAY, XDG_CURRENT_DESKTOP=GNOME,
#               XDG_SESSION_TYPE=wayland, DBUS_SYSTEM_BUS_ADDRESS, DISPLAY and XAUTHORITY
#               of its Xwayland, TALVO_TEST_GNOME_PID)
# Always exported: TALVO_TEST_TMP (the private folder). TALVO_KEEP_TEST_TMP=1 keeps the
# folder and prints its path.
#
# Many instances run at once under ctest -j, so everything is private to one run and
# services are stopped by PID only.
set -u

readonly SERVICE_TIMEOUT=30 # seconds a service may take to come up (on two loaded cores)
readonly SERVICE_ATTEMPTS=3 # starts of one service before the run gives up
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SELF=$HERE/$(basename "${BASH_SOURCE[0]}")
readonly HERE SELF

die() {
  printf 'run-with.sh: %s\n' "$*" >&2
  exit 1
}

# Prints why a service failed and the end of its log, then exits 1 (cleanup runs on EXIT).
service_failed() { # name reason log
  printf 'run-with.sh: %s did not start: %s\n' "$1" "$2" >&2
  if [[ -s $3 ]]; then
    printf -- '--- end of %s ---\n' "${3##*/}" >&2
    tail -n 20 "$3" >&2
    printf -- '---\n' >&2
  fi
  exit 1
}

# A start that failed on a loaded machine (a daemon that exits at once on a passing
# clash, or answers late) usually works the next time. Runs start function $2 for
# service $1 up to SERVICE_ATTEMPTS times; the function returns 1 with FAILURE (the
# reason), FAILURE_LOG and FAILED_PID (what to stop) set. The last failure ends the run.
start_service() { # name function
  local name=$1 fn=$2 attempt
  for ((attempt = 1; attempt <= SERVICE_ATTEMPTS; attempt++)); do
    FAILURE="" FAILURE_LOG=/dev/null FAILED_PID=""
    "$fn" && return 0
    [[ -n $FAILED_PID ]] && forget_daemon "$FAILED_PID"
    if ((attempt < SERVICE_ATTEMPTS)); then
      printf 'run-with.sh: %s did not start (attempt %d of %d): %s; trying again\n' \
        "$name" "$attempt" "$SERVICE_ATTEMPTS" "$FAILURE" >&2
    fi
  done
  service_failed "$name" "$FAILURE (after $SERVICE_ATTEMPTS attempts)" "$FAILURE_LOG"
}

# For a start function: records why it failed and returns 1.
attempt_failed() { # reason log pid
  FAILURE=$1 FAILURE_LOG=$2 FAILED_PID=$3
  return 1
}

# Stops a daemon of a failed attempt and takes it off the list (set in the outer stage).
forget_daemon() {
  local pid=$1 i kept=()
  stop_pid "$pid"
  for i in "${daemon_pids[@]}"; do
    [[ $i == "$pid" ]] || kept+=("$i")
  done
  daemon_pids=("${kept[@]}")
}

# Stops one process we started: TERM, up to 3 s grace, then KILL; reaps it.
stop_pid() {
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
  for ((i = 0; i < 300; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# True while process group $1 has a member that is not a zombie. Zombies count as gone:
# members that outlive their parent may wait a long time for init to reap them.
group_alive() {
  kill -0 -- "-$1" 2>/dev/null || return 1
  ps -A -o pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

# Stops a whole process group we created (the command under test and whatever it spawned).
stop_group() {
  local pgid=$1 i
  kill -TERM -- "-$pgid" 2>/dev/null || return 0
  for ((i = 0; i < 300; i++)); do
    group_alive "$pgid" || return 0
    sleep 0.01
  done
  kill -KILL -- "-$pgid" 2>/dev/null
  return 0
}

# Waits until "$@" succeeds, at most SERVICE_TIMEOUT seconds, while process $pid lives.
# Returns 0 when ready, 1 on timeout, 2 when the process exited.
wait_until() { # pid command...
  local pid=$1
  shift
  local deadline=$((${EPOCHREALTIME/./} + SERVICE_TIMEOUT * 1000000))
  while true; do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 2
    ((${EPOCHREALTIME/./} < deadline)) || return 1
    sleep 0.01
  done
}

# Starts a daemon in the background, tied to this script: it gets TERM if the script dies
# without running its cleanup (e.g. SIGKILL). Sets STARTED_PID.
start_daemon() { # log command...
  local log=$1
  shift
  setpriv --pdeathsig TERM -- "$@" </dev/null >>"$log" 2>&1 &
  STARTED_PID=$!
}

# Waits until an X selection has an owner; the helper polls in one process.
wait_for_selection() { # program selection pid log
  "$HERE/wait-x-selection.py" "$2" "$SERVICE_TIMEOUT" 2>>"$4" && return 0
  if kill -0 "$3" 2>/dev/null; then
    attempt_failed "$2 got no owner within ${SERVICE_TIMEOUT} s" "$4" "$3"
    return
  fi
  attempt_failed "$1 exited" "$4" "$3"
}

#######################################################################################
# Guard stage (internal): reads "pgid N", "pid N" and "done" lines on stdin; EOF without
# "done" means the script died uncleanly: stop what is left, then remove the folder.
#######################################################################################
if [[ ${1:-} == --guard ]]; then
  trap '' TERM INT HUP
  keep=$2 dir=$3 pgid="" pids=()
  while read -r word arg; do
    case $word in
      pgid) pgid=$arg ;;
      pid) pids+=("$arg") ;;
      done) exit 0 ;;
    esac
  done
  [[ -n $pgid ]] && kill -KILL -- "-$pgid" 2>/dev/null
  # The daemons got TERM when the script died; let them finish writing into the folder
  # before it goes (they are no longer our children, so poll).
  for ((i = 0; i < 300; i++)); do
    busy=0
    [[ -n $pgid ]] && group_alive "$pgid" && busy=1
    for pid in "${pids[@]}"; do
      [[ -r /proc/$pid/stat && $(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) != Z ]] && busy=1
    done
    ((busy)) || break
    sleep 0.01
  done
  for pid in "${pids[@]}"; do
    kill -KILL "$pid" 2>/dev/null
  done
  [[ $keep == 1 ]] || rm -rf -- "$dir" 2>/dev/null || { sleep 0.1; rm -rf -- "$dir"; }
  exit 0
fi

#######################################################################################
# Inner stage (internal): runs on the session bus (dbus-run-session's, or KWin's), brings
# up the keyring, then runs the command with DISPLAY given back.
#######################################################################################
if [[ ${1:-} == --inner-keyring ]]; then
  shift
  [[ ${1:-} == -- ]] && shift
  keyring_pid=
  command_pid=
  gnome_pids=() # in start order; stopped in reverse
  inner_cleanup() {
    local i
    [[ -n $command_pid ]] && stop_pid "$command_pid"
    for ((i = ${#gnome_pids[@]} - 1; i >= 0; i--)); do
      stop_pid "${gnome_pids[i]}"
    done
    [[ -n $keyring_pid ]] && stop_pid "$keyring_pid"
  }
  trap inner_cleanup EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT
  trap 'exit 129' HUP

  log=$TALVO_TEST_TMP/logs/keyring.log
  daemon_pids=()

  secrets_owned() {
    [[ $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null) == "(true,)" ]]
  }
  # Only ask the keyring itself once it owns its name: an earlier call would let the bus
  # start a second daemon that outlives the session.
  default_unlocked() {
    [[ $(gdbus call --session --dest org.freedesktop.secrets \
      --object-path /org/freedesktop/secrets/aliases/default \
      --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked \
      2>/dev/null) == "(<false>,)" ]]
  }
  start_keyring() {
    # A fresh random password per start: the login keyring only becomes usable with a
    # non-empty one; printf (a builtin) keeps it off every command line.
    local password
    password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    setpriv --pdeathsig TERM -- gnome-keyring-daemon --foreground --unlock --components=secrets \
      < <(printf '%s' "$password") >>"$log" 2>&1 &
    keyring_pid=$!
    unset password
    wait_until "$keyring_pid" secrets_owned
    case $? in
      1) attempt_failed "org.freedesktop.secrets got no owner within ${SERVICE_TIMEOUT} s" "$log" "$keyring_pid" ;;
      2) attempt_failed "gnome-keyring-daemon exited" "$log" "$keyring_pid" ;;
    esac || return 1
    wait_until "$keyring_pid" default_unlocked
    case $? in
      1) attempt_failed "the default collection is missing or locked after ${SERVICE_TIMEOUT} s" "$log" \
        "$keyring_pid" ;;
      2) attempt_failed "gnome-keyring-daemon exited" "$log" "$keyring_pid" ;;
    esac
  }
  start_service keyring start_keyring

  if [[ ${TALVO_TEST_WANT_GNOME:-0} == 1 ]]; then
    # gnome-shell wants logind on the system bus: a private bus with a mock of it.
    sysbus=$TALVO_TEST_TMP/gnome-system-bus
    log=$TALVO_TEST_TMP/logs/gnome-system-bus.log
    : >"$sysbus"
    setpriv --pdeathsig TERM -- dbus-daemon --session --nofork --print-address=3 3>"$sysbus" </dev/null >>"$log" 2>&1 &
    gnome_pids+=($!)
    bus_address() { [[ -s $sysbus ]] && read -r SYSTEM_BUS <"$sysbus" && [[ -n $SYSTEM_BUS ]]; }
    wait_until "${gnome_pids[-1]}" bus_address || service_failed gnome "no private system bus" "$log"
    export DBUS_SYSTEM_BUS_ADDRESS=$SYSTEM_BUS
    owned() { # system|session name
      [[ $(gdbus call "--$1" --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$2" 2>/dev/null) == "(true,)" ]]
    }
    log=$TALVO_TEST_TMP/logs/gnome-logind.log
    setpriv --pdeathsig TERM -- /usr/bin/python3 -m dbusmock --system --template logind </dev/null >>"$log" 2>&1 &
    gnome_pids+=($!)
    wait_until "${gnome_pids[-1]}" owned system org.freedesktop.login1 ||
      service_failed gnome "the logind mock did not come up" "$log"
    # A shell that hangs in its start-up (rare, and only under load) is started again.
    start_gnome_shell() {
      local first=${#gnome_pids[@]}
      gnome_attempt_failed() { # reason log
        local i
        for ((i = ${#gnome_pids[@]} - 1; i >= first; i--)); do
          stop_pid "${gnome_pids[i]}"
          unset 'gnome_pids[i]'
        done
        attempt_failed "$1" "$2" ""
      }
      # An earlier attempt's cookie would be taken for this shell's.
      rm -f -- "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*
      log=$TALVO_TEST_TMP/logs/gnome-shell.log
      local log_start
      log_start=$(($(stat -c %s "$log" 2>/dev/null || echo 0) + 1))
      # Started outside the session it makes: with XDG_CURRENT_DESKTOP set, it has the bus
      # start a portal frontend for GNOME that a test's own frontend cannot replace.
      env -u WAYLAND_DISPLAY -u XDG_CURRENT_DESKTOP -u XDG_SESSION_TYPE \
        setpriv --pdeathsig TERM -- gnome-shell --headless --wayland --virtual-monitor 1280x800 \
        --wayland-display=wayland-gnome </dev/null >>"$log" 2>&1 &
      gnome_pids+=($!)
      shell_pid=$!
      wait_until "$shell_pid" owned session org.gnome.Shell ||
        { gnome_attempt_failed "gnome-shell did not take org.gnome.Shell" "$log"; return 1; }
      shell_socket() { [[ -S $XDG_RUNTIME_DIR/wayland-gnome ]]; }
      wait_until "$shell_pid" shell_socket ||
        { gnome_attempt_failed "gnome-shell made no Wayland socket" "$log"; return 1; }
      # mutter's Xwayland: the displays whose lock files name the shell's PID (the last is
      # the public one), admitting the clients that have the cookie it writes.
      shell_x11() {
        local lock n owner
        GNOME_X=
        for lock in /tmp/.X*-lock; do
          read -r owner <"$lock" 2>/dev/null || continue
          [[ $owner == "$shell_pid" ]] || continue
          n=${lock#/tmp/.X}
          n=${n%-lock}
          [[ -z $GNOME_X || $n -gt ${GNOME_X#:} ]] && GNOME_X=:$n
        done
        GNOME_XAUTH=$(compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" | head -n 1)
        [[ -n $GNOME_X && -s $GNOME_XAUTH ]]
      }
      wait_until "$shell_pid" shell_x11 ||
        { gnome_attempt_failed "gnome-shell's Xwayland display did not appear" "$log"; return 1; }
      # It ends its start-up in the Activities overview, where new windows get no focus and
      # custom shortcuts do not fire: closed once it is there, as a user would.
      shell_started() { tail -c "+$log_start" "$log" | grep -aq 'GNOME Shell started'; }
      wait_until "$shell_pid" shell_started ||
        { gnome_attempt_failed "gnome-shell did not finish starting" "$log"; return 1; }
      overview() { # Get|Set, then its arguments
        local method=org.freedesktop.DBus.Properties.$1
        shift
        gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method "$method" "$@" 2>/dev/null
      }
      overview_closed() {
        [[ $(overview Get org.gnome.Shell OverviewActive) == "(<false>,)" ]] && return 0
        overview Set org.gnome.Shell OverviewActive '<false>' >/dev/null
        return 1
      }
      wait_until "$shell_pid" overview_closed ||
        { gnome_attempt_failed "gnome-shell's overview stayed open" "$log"; return 1; }
      # gsd-media-keys runs the custom keybindings' commands; it is a client of the shell.
      log=$TALVO_TEST_TMP/logs/gsd-media-keys.log
      GDK_BACKEND=wayland setpriv --pdeathsig TERM -- /usr/libexec/gsd-media-keys </dev/null >>"$log" 2>&1 &
      gnome_pids+=($!)
      wait_until "${gnome_pids[-1]}" owned session org.gnome.SettingsDaemon.MediaKeys ||
        { gnome_attempt_failed "gsd-media-keys did not take its name" "$log"; return 1; }
    }
    export WAYLAND_DISPLAY=wayland-gnome XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
    start_service gnome start_gnome_shell
    TALVO_TEST_HELD_DISPLAY=$GNOME_X
    export XAUTHORITY=$GNOME_XAUTH TALVO_TEST_GNOME_PID=$shell_pid
  fi
  unset TALVO_TEST_WANT_GNOME

  if [[ -n ${TALVO_TEST_HELD_DISPLAY:-} ]]; then
    export DISPLAY=$TALVO_TEST_HELD_DISPLAY
  fi
  unset TALVO_TEST_HELD_DISPLAY

  exec 3<&0
  "$@" <&3 3<&- &
  command_pid=$!
  wait "$command_pid"
  status=$?
  command_pid=
  exit "$status"
fi

#######################################################################################
# Outer stage.
#######################################################################################
want_x11=0 want_tray=0 want_compositor=0 want_pulse=0 want_keyring=0 want_sway=0 want_kwin=0 want_gnome=0
while (($#)); do
  case $1 in
    --) shift; break ;;
    x11) want_x11=1 ;;
    tray) want_x11=1 want_tray=1 ;;
    compositor) want_x11=1 want_compositor=1 ;;
    pulse) want_pulse=1 ;;
    keyring) want_keyring=1 ;;
    sway) want_sway=1 ;;
    kwin) want_kwin=1 ;;
    gnome) want_keyring=1 want_gnome=1 ;;
    *) die "unknown service '$1' (known: keyring pulse x11 tray compositor sway kwin gnome)" ;;
  esac
  shift
done
(($#)) || die "usage: run-with.sh [keyring|pulse|x11|tray|compositor|sway|kwin|gnome]... -- COMMAND [ARGS...]"
((want_kwin && (want_x11 || want_sway))) && die "kwin brings its own displays; do not combine it with x11 or sway"
((want_gnome && (want_kwin || want_sway || want_x11))) && die "gnome brings its own compositor and X display; do not combine it with sway, kwin or x11"
((want_sway && want_x11)) && die "sway brings its own X display (Xwayland); do not combine it with x11"

TALVO_TEST_TMP=$(mktemp -d "${TMPDIR:-/tmp}/talvo-test.XXXXXXXXXX") || die "cannot create a temp folder"
export TALVO_TEST_TMP

# A guard that outlives this script: should the script be killed outright (SIGKILL, or
# ctest killing the whole process tree on a timeout) it still stops the command's
# process group, waits for the daemons (they get TERM when the script dies) and removes
# the folder. It is detached (setsid --fork) so a tree kill does not reach it, and it
# reads "pgid N", "pid N" and "done" from the coproc pipe, whose write end only this
# script holds (coproc fds are not inherited by programs started here). The coproc
# itself stays as a sleeper because bash closes the pipe when the coproc ends.
coproc GUARD {
  setsid --fork "$SELF" --guard "${TALVO_KEEP_TEST_TMP:-0}" "$TALVO_TEST_TMP" >/dev/null 2>&1
  exec setpriv --pdeathsig KILL -- sleep infinity </dev/null
}
guard_sleeper=$GUARD_PID

daemon_pids=() # in start order; stopped in reverse
command_pgid=
exit_status=1

remember_daemon() {
  daemon_pids+=("$1")
  printf 'pid %s\n' "$1" 1>&"${GUARD[1]}"
}

cleanup() {
  local i
  trap '' TERM INT HUP
  [[ -n $command_pgid ]] && stop_group "$command_pgid"
  for ((i = ${#daemon_pids[@]} - 1; i >= 0; i--)); do
    stop_pid "${daemon_pids[i]}"
  done
  if [[ ${TALVO_KEEP_TEST_TMP:-0} == 1 ]]; then
    printf 'run-with.sh: kept test folder %s\n' "$TALVO_TEST_TMP" >&2
  else
    rm -rf -- "$TALVO_TEST_TMP"
  fi
  printf 'done\n' 1>&"${GUARD[1]}" 2>/dev/null
  stop_pid "$guard_sleeper"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

T=$TALVO_TEST_TMP
mkdir -p "$T/home" "$T/data" "$T/config" "$T/cache" "$T/state" "$T/logs"
mkdir -m 0700 "$T/runtime"
export HOME=$T/home
export XDG_DATA_HOME=$T/data XDG_CONFIG_HOME=$T/config XDG_CACHE_HOME=$T/cache
export XDG_STATE_HOME=$T/state XDG_RUNTIME_DIR=$T/runtime
# A test whose settings fall back to the public service addresses must never reach them:
# every proxy-aware client goes to a closed port here, loopback excepted.
export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9
export HTTPS_PROXY=http://127.0.0.1:9 no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
# GNOME_KEYRING_CONTROL would point a keyring daemon at the real session's keyring.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_SERVER SESSION_MANAGER \
  GNOME_KEYRING_CONTROL

start_x11() {
  log=$T/logs/x11.log
  fdfile=$T/x11-display
  : >"$fdfile"
  # -displayfd lets the server pick a free display; -noreset keeps it (and its keyboard
  # layout) when the last client goes.
  setpriv --pdeathsig TERM -- Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset \
    3>"$fdfile" </dev/null >>"$log" 2>&1 &
  pid=$!
  remember_daemon "$pid"
  display_ready() {
    local n
    [[ -s $fdfile ]] && read -r n <"$fdfile" && [[ $n =~ ^[0-9]+$ ]] && DISPLAY_NUMBER=$n
  }
  wait_until "$pid" display_ready
  case $? in
    1) attempt_failed "Xvfb reported no display within ${SERVICE_TIMEOUT} s" "$log" "$pid" ;;
    2) attempt_failed "Xvfb exited" "$log" "$pid" ;;
  esac
}
start_tray() {
  log=$T/logs/tray.log
  start_daemon "$log" trayer --edge top --align right --widthtype pixel --width 200 \
    --height 24 --SetDockType true
  pid=$STARTED_PID
  remember_daemon "$pid"
  wait_for_selection trayer _NET_SYSTEM_TRAY_S0 "$pid" "$log"
}
start_compositor() {
  log=$T/logs/compositor.log
  start_daemon "$log" xcompmgr
  pid=$STARTED_PID
  remember_daemon "$pid"
  wait_for_selection xcompmgr _NET_WM_CM_S0 "$pid" "$log"
}

if ((want_x11)); then
  screen=${TALVO_TEST_SCREEN:-1280x800}
  [[ $screen =~ ^[0-9]+x[0-9]+$ ]] || die "TALVO_TEST_SCREEN must be WIDTHxHEIGHT, not '$screen'"
  start_service x11 start_x11
  export DISPLAY=:$DISPLAY_NUMBER
  ((want_tray)) && start_service tray start_tray
  ((want_compositor)) && start_service compositor start_compositor
fi

if ((want_sway)); then
  S=$T/sway
  log=$T/logs/sway.log
  mkdir -p "$S"
  envfile=$S/env
  # The config's exec runs once Xwayland is up, so its line carries all three names.
  cat >"$S/config" <<SWAY
xwayland enable
exec sh -c 'printf "%s %s %s\\n" "\$WAYLAND_DISPLAY" "\$DISPLAY" "\$SWAYSOCK" >"$envfile.part" && mv "$envfile.part" "$envfile"'
SWAY
  # sway 1.7 refuses uid 0; in a user namespace it runs as 1000 while the files stay ours.
  # Inside a chroot no user namespace can be made (the kernel forbids it there), and the
  # sway found there (1.10) runs as root.
  as_user=(unshare --user --map-user=1000 --map-group=1000 --)
  unshare --user --map-user=1000 --map-group=1000 -- true 2>/dev/null || as_user=()
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 \
    start_daemon "$log" "${as_user[@]}" sway -c "$S/config"
  pid=$STARTED_PID
  remember_daemon "$pid"
  sway_ready() {
    [[ -s $envfile ]] || return 1
    read -r SWAY_WAYLAND SWAY_X SWAY_SOCK <"$envfile" && [[ -n $SWAY_WAYLAND && -n $SWAY_X && -n $SWAY_SOCK ]]
  }
  wait_until "$pid" sway_ready
  case $? in
    1) service_failed sway "no Wayland socket and Xwayland display within ${SERVICE_TIMEOUT} s" "$log" ;;
    2) service_failed sway "sway exited" "$log" ;;
  esac
  export WAYLAND_DISPLAY=$SWAY_WAYLAND DISPLAY=$SWAY_X SWAYSOCK=$SWAY_SOCK TALVO_TEST_SWAY_PID=$pid
fi

if ((want_kwin)); then
  K=$T/kwin
  log=$T/logs/kwin.log
  mkdir -p "$K"
  # The installed binary carries a file capability that fails here ("Operation not
  # permitted"); a plain copy of it runs.
  cp /usr/bin/kwin_wayland "$K/kwin_wayland"
  # KWin's session bus comes first and is the command's (and the keyring's, if asked
  # for): its KGlobalAccel answers there, and it calls the command's methods there.
  kbus=$K/session-bus
  : >"$kbus"
  start_daemon "$T/logs/kwin-bus.log" dbus-daemon --session --nofork --print-address=3 3>"$kbus"
  remember_daemon "$STARTED_PID"
  kbus_ready() { [[ -s $kbus ]] && read -r KWIN_BUS <"$kbus" && [[ -n $KWIN_BUS ]]; }
  wait_until "$STARTED_PID" kbus_ready || service_failed kwin "no private session bus" "$T/logs/kwin-bus.log"
  export DBUS_SESSION_BUS_ADDRESS=$KWIN_BUS
  # Settings KWin reads only when it starts (its [ModifierOnlyShortcuts]) come from here.
  if [[ -n ${TALVO_TEST_KWINRC:-} ]]; then cp "$TALVO_TEST_KWINRC" "$XDG_CONFIG_HOME/kwinrc" || die "no $TALVO_TEST_KWINRC"; fi
  # KService 6 (KWin 6's) indexes programs only through an applications menu, which a
  # Plasma session's XDG_MENU_PREFIX names: the tests' session has one of its own.
  mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME/menus"
  printf '%s\n' '<!DOCTYPE Menu PUBLIC "-//freedesktop//DTD Menu 1.0//EN"' \
    ' "http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd">' \
    '<Menu><Name>Applications</Name><DefaultAppDirs/><Include><All/></Include></Menu>' \
    >"$XDG_CONFIG_HOME/menus/applications.menu"
  # KWin runs this once its Xwayland is up, with DISPLAY set to it.
  printf '#!/bin/sh\necho "$DISPLAY" >"%s.part" && mv "%s.part" "%s"\nexec sleep infinity\n' \
    "$K/display" "$K/display" "$K/display" >"$K/child.sh"
  chmod +x "$K/child.sh"
  start_daemon "$log" "$K/kwin_wayland" --virtual --xwayland --no-lockscreen --socket wayland-kwin \
    --width 1280 --height 800 "$K/child.sh"
  pid=$STARTED_PID
  remember_daemon "$pid"
  kwin_ready() { [[ -s $K/display && -S $XDG_RUNTIME_DIR/wayland-kwin ]]; }
  wait_until "$pid" kwin_ready
  case $? in
    1) service_failed kwin "no Wayland socket and Xwayland display within ${SERVICE_TIMEOUT} s" "$log" ;;
    2) service_failed kwin "kwin_wayland exited" "$log" ;;
  esac
  read -r KWIN_X <"$K/display"
  export WAYLAND_DISPLAY=wayland-kwin DISPLAY=$KWIN_X TALVO_TEST_KWIN_PID=$pid
  # KWin 6 reads its desktop entries through KService 6, KWin 5 through KService 5.
  TALVO_TEST_KBUILDSYCOCA=kbuildsycoca5
  command -v kbuildsycoca6 >/dev/null && TALVO_TEST_KBUILDSYCOCA=kbuildsycoca6
  export TALVO_TEST_KBUILDSYCOCA
fi

if ((want_pulse)); then
  P=$T/pulse
  log=$T/logs/pulse.log
  mkdir -p "$P/config" "$P/state"
  mkdir -m 0700 "$P/runtime"
  cat >"$P/test.pa" <<'PA'
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=speakers rate=48000 channels=2
load-module module-null-sink sink_name=micfeed format=float32le rate=48000 channels=1 norewinds=1
set-default-sink speakers
set-default-source micfeed.monitor
PA
  # Clients must never spawn a daemon of their own (e.g. after a test kills this one).
  # No shared memory on either side, the blocks go over the socket: PulseAudio 16 aborts
  # now and then when it forwards a player's memfd block to a recording client ("Cannot
  # send block reference with non-registered memfd ID", then an assertion in memblock.c).
  printf 'autospawn = no\ndisable-shm = yes\n' >"$P/client.conf"
  export PULSE_CLIENTCONFIG=$P/client.conf
  export PULSE_RUNTIME_PATH=$P/runtime PULSE_STATE_PATH=$P/state
  export PULSE_SERVER=unix:$P/runtime/native
  pulse_answers() { pactl info >/dev/null 2>&1; }
  start_pulse() {
    # Started without DISPLAY: libdbus would otherwise autolaunch a session bus for it
    # that outlives the run.
    XDG_CONFIG_HOME=$P/config setpriv --pdeathsig TERM -- env -u DISPLAY pulseaudio --daemonize=no \
      --exit-idle-time=-1 -n -F "$P/test.pa" --realtime=no --high-priority=no --disable-shm=yes \
      --log-target=stderr </dev/null >>"$log" 2>&1 &
    pid=$!
    remember_daemon "$pid"
    wait_until "$pid" pulse_answers
    case $? in
      1) attempt_failed "pactl info got no answer within ${SERVICE_TIMEOUT} s" "$log" "$pid" ;;
      2) attempt_failed "pulseaudio exited" "$log" "$pid" ;;
    esac
  }
  start_service pulse start_pulse
  export TALVO_TEST_PULSE_PID=$pid TALVO_TEST_MICFEED=micfeed
fi

# The command runs in a process group of its own so that everything it leaves running
# is stopped with it; tied to this script like the daemons.
exec 3<&0
if ((want_keyring)); then
  # The bus hands its environment to every service it starts: HOME and the XDG folders
  # are private by now, and no display may be reachable while the keyring comes up.
  export TALVO_TEST_HELD_DISPLAY=${DISPLAY:-} TALVO_TEST_WANT_GNOME=$want_gnome
  unset DISPLAY
  if [[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
    # KWin's bus, started above without a display.
    setsid setpriv --pdeathsig TERM -- "$SELF" --inner-keyring -- "$@" <&3 3<&- &
  else
    setsid setpriv --pdeathsig TERM -- dbus-run-session --dbus-daemon="$HERE/dbus-daemon-tied.sh" \
      -- setpriv --pdeathsig TERM -- "$SELF" --inner-keyring -- "$@" <&3 3<&- &
  fi
  command_pgid=$!
  if [[ -n $TALVO_TEST_HELD_DISPLAY ]]; then export DISPLAY=$TALVO_TEST_HELD_DISPLAY; fi
  unset TALVO_TEST_HELD_DISPLAY
else
  setsid setpriv --pdeathsig TERM -- "$@" <&3 3<&- &
  command_pgid=$!
fi
exec 3<&-
printf 'pgid %s\n' "$command_pgid" 1>&"${GUARD[1]}"
wait "$command_pgid"
exit_status=$?
# The command's own process is gone; stop whatever it left in its group.
stop_group "$command_pgid"
command_pgid=
exit "$exit_status"
