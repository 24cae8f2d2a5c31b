#!/usr/bin/env bash
# run-with.sh starts a service again when a start fails, and names the service when it
# keeps failing: a pulseaudio that exits at once on its first start (the real one after
# that), then one that always exits.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
fail() {
  printf 'FAIL: %s\n%s\n' "$1" "${out:-}" >&2
  exit 1
}
real=$(command -v pulseaudio) || fail "no pulseaudio"
mkdir "$tmp/bin"

cat >"$tmp/bin/pulseaudio" <<EOF
#!/bin/sh
if [ ! -e "$tmp/started-once" ]; then
  : >"$tmp/started-once"
  echo "a passing clash" >&2
  exit 1
fi
exec "$real" "\$@"
EOF
chmod +x "$tmp/bin/pulseaudio"
out=$(PATH=$tmp/bin:$PATH "$here/run-with.sh" pulse -- pactl info 2>&1) || fail "a second start did not rescue the run"
grep -qF 'run-with.sh: pulse did not start (attempt 1 of 3): pulseaudio exited; trying again' <<<"$out" ||
  fail "the failed attempt was not reported"
grep -qF 'Server Name:' <<<"$out" || fail "the command did not reach the daemon"

cat >"$tmp/bin/pulseaudio" <<'EOF'
#!/bin/sh
echo "never comes up" >&2
exit 1
EOF
if out=$(PATH=$tmp/bin:$PATH "$here/run-with.sh" pulse -- true 2>&1); then fail "a service that never starts passed"; fi
grep -qF 'run-with.sh: pulse did not start: pulseaudio exited (after 3 attempts)' <<<"$out" ||
  fail "the final failure does not name the service"
grep -qF 'never comes up' <<<"$out" || fail "the daemon's log was not shown"
echo "ok"
