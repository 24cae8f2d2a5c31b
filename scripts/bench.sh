#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its own figures. Not part of the tests.
# The whole-process ones (bench/dictation.sh: latency, idle cost, settings reads) need the
# test packages and tools, strace and dbus-monitor among them.
# bench/local_transcription.sh times whisper-cli on generated models (large-v3-turbo's
# shape among them); bench/model_download_throughput.sh sets the model downloader's rate
# beside curl's over loopback. LIMIT and RUNS (see those scripts) shorten them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" --tests
build=${TALVO_BENCH_BUILD_DIR:-$here/build-bench}
source "$here/scripts/whisper-source.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=ON "${whisper_source[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
# The whisper-cli for this CPU that bench/local_transcription.sh compares with the shipped
# one; it is not part of the normal build.
if grep -q '^TALVO_BUNDLE_WHISPER:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake --build "$build" -j"$(nproc)" --target whisper_cli_native
fi
for b in "$build"/bench/*_bench; do
  [[ -x $b ]] || continue
  echo "== $(basename "$b")"
  "$b"
done
for s in "$here"/bench/*.sh; do
  [[ -f $s ]] || continue
  echo "== $(basename "$s")"
  BUILD_DIR=$build bash "$s"
done
