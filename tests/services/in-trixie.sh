#!/usr/bin/env bash
# in-trixie.sh [--root ROOT] [--bind PATH]... [gnome|kde|sway | SERVICE...] -- COMMAND [ARGS...]
#
# Runs COMMAND inside the Debian 13 testbed (debian13/testbed.sh) the way run-with.sh runs
# it on this machine: "in trixie, with GNOME" is `in-trixie.sh gnome -- CMD`.
#   gnome|kde|sway  a headless desktop with a tray watcher (debian13/desktop.sh)
#   SERVICE...      run-with.sh's services (x11 tray compositor keyring) inside the tree
# The tree is ROOT (or TALVO_TRIXIE_ROOT), one restored and prepared already; without one, a
# fresh copy is restored for this run and removed after it. This clone is bound in at its
# own path, as is each --bind PATH. Runs as root; exits with COMMAND's status.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
TESTBED=$HERE/debian13/testbed.sh
die() {
  printf 'in-trixie.sh: %s\n' "$*" >&2
  exit 1
}

root=${TALVO_TRIXIE_ROOT:-}
binds=(--bind "$REPO")
desktop=
services=()
while (($#)); do
  case $1 in
    --) shift; break ;;
    --root) root=$2; shift ;;
    --bind) binds+=(--bind "$2"); shift ;;
    gnome | kde | sway) desktop=$1 ;;
    x11 | tray | compositor | keyring | pulse) services+=("$1") ;;
    *) die "unknown service '$1' (known: gnome kde sway x11 tray compositor keyring pulse)" ;;
  esac
  shift
done
(($#)) || die "usage: in-trixie.sh [--root ROOT] [--bind PATH]... [gnome|kde|sway | SERVICE...] -- COMMAND..."
[[ -z $desktop || ${#services[@]} -eq 0 ]] ||
  die "a desktop brings its own session; run-with.sh services go without one"

fresh=
cleanup() {
  [[ -n $fresh ]] || return 0
  # Only an unmounted tree is removed: rm -rf must never walk into a bound /dev or clone.
  "$TESTBED" leftovers "$fresh/root" && rm -rf -- "$fresh"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
if [[ -z $root ]]; then
  fresh=$(mktemp -d "${TMPDIR:-/var/tmp}/talvo-trixie.XXXXXX")
  "$TESTBED" restore "$fresh/root"
  root=$fresh/root
fi

inner=("$@")
if [[ -n $desktop ]]; then
  inner=("$HERE/debian13/desktop.sh" "$desktop" -- "$@")
elif ((${#services[@]})); then
  inner=("$HERE/run-with.sh" "${services[@]}" -- "$@")
fi
# In the background, so that a signal to this script reaches the run at once.
# Tied to this script (pdeathsig), so that not even SIGKILL to it leaves the run going.
setpriv --pdeathsig KILL -- "$TESTBED" run "${binds[@]}" "$root" -- "${inner[@]}" &
run=$!
trap 'kill -TERM $run 2>/dev/null; wait $run; exit 143' TERM
trap 'kill -TERM $run 2>/dev/null; wait $run; exit 130' INT
status=0
wait "$run" || status=$?
exit "$status"
