#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its own figures. Not part of the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TALVO_BENCH_BUILD_DIR:-$here/build-bench}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_BUILD_TESTS=ON >/dev/null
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
