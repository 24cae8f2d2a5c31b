#!/usr/bin/env bash
# make-tree.sh ROOT : makes the Debian 13 tree of the testbed at ROOT (a new folder).
#
# Run by testbed.sh inside "unshare --mount", so that the mounts it makes for the package
# scripts vanish with it even when it is killed. debootstrap minbase, then the package
# sets of packages.sh and Talvo's build dependencies, without recommends. The cache key
# is a hash of this file, packages.sh and scripts/install-deps.sh.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(cd "$HERE/../../.." && pwd)
SUITE=trixie
root=${1:?usage: make-tree.sh ROOT}
die() {
  printf 'make-tree.sh: %s\n' "$*" >&2
  exit 1
}
# shellcheck source=packages.sh
source "$HERE/packages.sh"

# The archive the build machine uses serves trixie as well.
mirror() {
  local uri
  uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [[ -n $uri ]] || uri=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
  [[ -n $uri ]] || die "no Debian archive address in /etc/apt/sources.list.d/debian.sources"
  printf '%s\n' "$uri"
}

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}" 2>/dev/null || true
  done
  mounted=()
}
trap unmount_all EXIT

in_tree() { # command... : runs in the tree, with the host's network
  chroot "$root" env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

mirror=$(mirror)
debootstrap --variant=minbase "$SUITE" "$root" "$mirror" || die "debootstrap failed"
printf 'deb %s %s main\n' "$mirror" "$SUITE" >"$root/etc/apt/sources.list"
# No daemons from maintainer scripts: the tree is only ever run on purpose.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
printf 'APT::Install-Recommends "false";\nAPT::Install-Suggests "false";\n' \
  >"$root/etc/apt/apt.conf.d/90talvo-testbed"

mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys" && mounted+=("$root/sys")
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounted+=("$root/dev")
mount -t tmpfs -o mode=755 tmpfs "$root/run" && mounted+=("$root/run")

in_tree apt-get update
in_tree apt-get install -y --no-install-recommends "${TESTBED_BASE[@]}" "${TESTBED_GNOME[@]}" \
  "${TESTBED_KDE[@]}" "${TESTBED_SWAY[@]}" "${TESTBED_BUILD_EXTRA[@]}"
# Talvo's own build dependencies, named where the project names them.
mkdir -p "$root/opt/talvo-deps"
cp "$REPO/scripts/install-deps.sh" "$root/opt/talvo-deps/"
in_tree bash /opt/talvo-deps/install-deps.sh --tests
in_tree dbus-uuidgen --ensure
# The locales of the interface languages; the tests' desktop is a Dutch one.
sed -i -E 's/^# *((nl_NL|en_US)\.UTF-8 UTF-8)/\1/' "$root/etc/locale.gen"
in_tree locale-gen
in_tree apt-get clean
unmount_all
rm -rf "$root/opt/talvo-deps" "$root"/var/lib/apt/lists/*_Packages* "$root"/tmp/* "$root"/run/*
