#!/usr/bin/env bash
# Builds the Debian package from this tree: package.sh [BUILD_DIR] (default build-package).
# The .deb lands in BUILD_DIR/package/; its path is the last line printed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/build-package}
source "$here/scripts/whisper-source.sh"
# TALVO_WHISPER_CLI: a whisper-cli built already (the test run's), packaged instead of
# building it again.
if [[ -n ${TALVO_WHISPER_CLI:-} ]]; then whisper_source+=("-DTALVO_WHISPER_CLI=$TALVO_WHISPER_CLI"); fi

"$here/scripts/install-deps.sh" --package
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF "${whisper_source[@]}" >/dev/null
cmake --build "$out" -j"$(nproc)"
rm -f "$out"/package/talvo_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls "$out"/package/talvo_*.deb
