#!/usr/bin/env bash
# Whole-process figures of the real talvo under private test services (Xvfb, PulseAudio,
# Secret Service): dictation latency from the stop press to the pasted text, then the
# idle process's CPU time, wake-ups and memory. Needs BUILD_DIR (set by scripts/bench.sh)
# with the tests and benchmarks built.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:?set BUILD_DIR to the build folder}
run_with=$here/tests/services/run-with.sh
export TALVO_TEST_SOURCE_DIR=$here TALVO_TEST_BINARY_DIR=$build

for program in dictation_latency idle_cost; do
  if [[ ! -x $build/bench/$program ]]; then
    echo "$program is not built (it needs TALVO_BUILD_TESTS=ON)" >&2
    exit 1
  fi
done

echo "-- dictation latency"
"$run_with" x11 pulse keyring -- "$build/bench/dictation_latency"
echo "-- idle cost"
"$run_with" tray pulse keyring -- "$build/bench/idle_cost"
