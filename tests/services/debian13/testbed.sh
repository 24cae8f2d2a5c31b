#!/usr/bin/env bash
# testbed.sh tarball | restore DIR | run [--net] [--bind PATH]... ROOT -- COMMAND [ARGS...]
#                    | leftovers ROOT                                         (as root)
#
# A Debian 13 (trixie) tree beside the Debian 12 build machine, for testing Talvo on
# today's desktops.
#   tarball    makes the tree (make-tree.sh: debootstrap minbase, packages.sh) unless a
#              tarball for the current key is cached, and prints the tarball's path. The
#              key is a hash of the files that make the tree; a new key removes old tarballs.
#   restore    unpacks the cached tarball (made first if need be) into DIR, a new folder.
#   run        runs COMMAND chrooted into ROOT, in private PID, network and mount
#              namespaces with fresh /run, /tmp and /dev/shm; --net keeps the host's network
#              (for apt), --bind PATH mounts a host folder at the same path inside.
#              Exits with COMMAND's status; everything it mounted is gone afterwards.
#   leftovers  fails, naming them, when anything is still mounted under ROOT or any
#              process still runs in it.
# TALVO_TESTBED_CACHE: the cache folder (default /var/cache/talvo-testbed), outside the
# clone so that later runs on the same machine reuse it.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SELF=$HERE/$(basename "${BASH_SOURCE[0]}")
REPO=$(cd "$HERE/../../.." && pwd)
CACHE=${TALVO_TESTBED_CACHE:-/var/cache/talvo-testbed}
SUITE=trixie

die() {
  printf 'testbed.sh: %s\n' "$*" >&2
  exit 1
}
[[ $(id -u) -eq 0 ]] || die "must run as root (debootstrap, chroot, namespaces)"

# What makes the tree, and nothing else: a change to how it is run needs no new tree.
cache_key() {
  cat "$HERE/make-tree.sh" "$HERE/packages.sh" "$REPO/scripts/install-deps.sh" | sha256sum | cut -c1-16
}

#######################################################################################
# Mounts for a chroot, undone in reverse order. Used inside a private mount namespace,
# so even a killed run cannot leave them on the host.
#######################################################################################
mounted=()
mount_into() { # ROOT, then each further argument is "TYPE SOURCE TARGET [OPTIONS]"
  local root=$1 spec type src target opts
  shift
  for spec in "$@"; do
    read -r type src target opts <<<"$spec"
    mkdir -p "$root$target"
    case $type in
      rbind) mount --rbind "$src" "$root$target" && mount --make-rslave "$root$target" ;;
      bind) mount --bind "$src" "$root$target" ;;
      *) mount -t "$type" ${opts:+-o "$opts"} "$src" "$root$target" ;;
    esac
    mounted+=("$root$target")
  done
}
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}" 2>/dev/null || true
  done
  mounted=()
}

make_tarball() { # prints the tarball's path
  local key tarball work
  key=$(cache_key)
  tarball=$CACHE/$SUITE-$key.tar.zst
  mkdir -p "$CACHE"
  # One maker at a time per machine; the others wait for its tarball.
  exec 9>"$CACHE/.lock"
  flock 9
  if [[ ! -f $tarball ]]; then
    printf 'testbed.sh: making the %s tree (key %s), once per machine\n' "$SUITE" "$key" >&2
    # A maker that was killed left its folder; holding the lock, no maker is running now
    # (its processes would still hold the lock's descriptor).
    find "$CACHE" -maxdepth 1 -name 'make.*' -exec rm -rf -- {} +
    rm -f "$CACHE"/*.part
    work=$(mktemp -d "$CACHE/make.XXXXXX")
    # shellcheck disable=SC2064
    trap "rm -rf -- '$work'" EXIT
    if ! unshare --mount --propagation private "$HERE/make-tree.sh" "$work/root" >"$work/make.log" 2>&1; then
      tail -n 40 "$work/make.log" >&2
      die "making the tree failed (the end of its log is above)"
    fi
    tar -C "$work/root" --numeric-owner --xattrs -cf - . | zstd -q -T0 -3 -o "$tarball.part"
    mv "$tarball.part" "$tarball"
    rm -rf -- "$work"
    trap - EXIT
    find "$CACHE" -maxdepth 1 -name "$SUITE-*.tar.zst" ! -name "${tarball##*/}" -delete
  fi
  exec 9>&-
  printf '%s\n' "$tarball"
}

restore() { # DIR
  local dir=$1 tarball
  [[ ! -e $dir || -z $(ls -A "$dir") ]] || die "$dir is not a new folder"
  tarball=$(make_tarball)
  mkdir -p "$dir"
  zstd -q -d -T0 -c "$tarball" | tar -C "$dir" --numeric-owner --xattrs -xf -
}

#######################################################################################
# Running a command in the tree.
#######################################################################################
# Runs as PID 1 of the new namespaces: mounts, chroot, command; its exit ends every
# process left in the namespace.
if [[ ${1:-} == --run-inside ]]; then
  shift
  root=$1
  shift
  binds=()
  while [[ $1 != -- ]]; do binds+=("$1"); shift; done
  shift
  trap unmount_all EXIT
  ip link set lo up 2>/dev/null || true
  # The tree's root is a mount point of its own, as a system's root is: programs that
  # make their own mounts private (mount --make-rprivate /) need that.
  mount_into "" "bind $root $root"
  mount_into "$root" "proc proc /proc" "rbind /sys /sys" "rbind /dev /dev" \
    "tmpfs tmpfs /dev/shm mode=1777" "tmpfs tmpfs /run mode=755" "tmpfs tmpfs /tmp mode=1777"
  mkdir -m 1777 "$root/tmp/.X11-unix"
  mkdir -p "$root/run/user/0" && chmod 700 "$root/run/user/0"
  mkdir -p "$root/run/dbus"
  for b in "${binds[@]}"; do mount_into "$root" "bind $b $b"; done
  status=0
  chroot "$root" env -i HOME=/root LANG=C.UTF-8 XDG_RUNTIME_DIR=/run/user/0 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    "$@" </dev/null || status=$?
  exit "$status"
fi

run() {
  local net=(--net) binds=() root
  while (($#)); do
    case $1 in
      --net) net=() ;;
      --bind) binds+=("$(realpath "$2")"); shift ;;
      *) break ;;
    esac
    shift
  done
  root=$(realpath "${1:?run needs ROOT}")
  shift
  [[ ${1:-} == -- ]] || die "usage: testbed.sh run [--net] [--bind PATH]... ROOT -- COMMAND..."
  shift
  [[ -x $root/bin/sh ]] || die "$root is not a restored tree"
  # --pid --fork: the command runs under its own PID 1, so nothing it starts outlives it;
  # --kill-child: nor does it outlive unshare itself. unshare ignores TERM and INT while
  # it waits, so a signal to this script kills it: its child, the namespace's PID 1, gets
  # SIGKILL, and with it every process in the namespace, whose mounts go with them.
  # Tied to this script: should it be killed outright, unshare gets SIGKILL as well.
  setpriv --pdeathsig KILL -- unshare --pid --fork --kill-child --mount-proc --mount --propagation private "${net[@]}" \
    "$SELF" --run-inside "$root" "${binds[@]}" -- "$@" &
  local child=$! status=0
  # shellcheck disable=SC2064
  trap "kill -KILL $child 2>/dev/null" TERM INT HUP
  wait "$child" || status=$?
  # A signal ends the first wait early; the second reaps unshare.
  kill -0 "$child" 2>/dev/null && { wait "$child" || status=$?; }
  return "$status"
}

leftovers() { # ROOT
  local root found=0 p
  root=$(realpath "$1")
  if awk -v r="$root" '$5 == r || index($5, r "/") == 1 { print "mounted: " $5; bad = 1 } END { exit !bad }' \
    /proc/self/mountinfo >&2; then found=1; fi
  for p in /proc/[0-9]*; do
    [[ $(readlink "$p/root" 2>/dev/null) == "$root"* ]] || continue
    printf 'running: %s %s\n' "${p#/proc/}" "$(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)" >&2
    found=1
  done
  ((found == 0)) || die "the testbed left the above behind"
}

case ${1:-} in
  tarball) make_tarball ;;
  restore) restore "${2:?restore needs DIR}" ;;
  run) shift; run "$@" ;;
  leftovers) leftovers "${2:?leftovers needs ROOT}" ;;
  *) die "usage: testbed.sh tarball | restore DIR | run [--net] [--bind PATH]... ROOT -- COMMAND... | leftovers ROOT" ;;
esac
