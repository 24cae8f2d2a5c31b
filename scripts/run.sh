#!/usr/bin/env bash
# Installs what Talvo needs, builds it and starts it in the current desktop session.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVO_BUILD_DIR:-$here/build}
source "$here/scripts/whisper-source.sh"

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF "${whisper_source[@]}"
cmake --build "$build" -j"$(nproc)" --target talvo whisper_cli

if [[ -z "${DISPLAY:-}" ]]; then
  echo "Built $build/bin/talvo. No desktop session (DISPLAY is unset): start it from your desktop." >&2
  exit 0
fi
# One Talvo per user and data folder: a second start only asks the running one to show
# itself and ends, so this build would not be the one running.
running=()
for pid in $(pgrep -u "$(id -u)" -x talvo || true); do
  running+=("$pid $(readlink "/proc/$pid/exe" 2>/dev/null || echo talvo)")
done
if ((${#running[@]})); then
  echo "Built $build/bin/talvo, but another Talvo already runs, so this build was not started:" >&2
  for entry in "${running[@]}"; do
    echo "  pid ${entry%% *}: ${entry#* }" >&2
  done
  echo "Quit it from its menu (or: kill ${running[0]%% *}), then run this again." >&2
  exit 1
fi
# Detached from this terminal: it lives in the tray until quit from its menu.
setsid "$build/bin/talvo" </dev/null >/dev/null 2>&1 &
echo "Talvo is running (pid $!, $build/bin/talvo): look for its icon in the tray."
