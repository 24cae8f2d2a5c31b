#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its own figures. Not part of the tests.
# The whole-process ones (bench/dictation.sh: latency, idle cost, settings reads) need the
# test packages and tools, strace and dbus-monitor among them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" --tests
build=${TALVO_BENCH_BUILD_DIR:-$here/build-bench}
source "$here/scripts/whisper-source.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=ON "${whisper_source[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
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
