#!/usr/bin/env bash
# bench/dictation.sh [PROGRAM...]: whole-process figures of the real talvo under private
# test services (Xvfb, PulseAudio, Secret Service): dictation latency from the stop press
# to the pasted text (dictation_latency), the idle process's CPU time, wake-ups and memory
# (idle_cost), and the config.json opens and Secret Service calls of key presses and
# dictations (settings_reads, with strace and dbus-monitor), and the resident set and open
# descriptors over 1,000 dictations (dictation_drift; DICTATIONS changes the count). All
# four unless PROGRAMs are named.
# Needs BUILD_DIR (set by scripts/bench.sh) with the tests and benchmarks built.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:?set BUILD_DIR to the build folder}
run_with=$here/tests/services/run-with.sh
export TALVO_TEST_SOURCE_DIR=$here TALVO_TEST_BINARY_DIR=$build

programs=("$@")
((${#programs[@]})) || programs=(dictation_latency idle_cost settings_reads dictation_drift)
for program in "${programs[@]}"; do
  if [[ ! -x $build/bench/$program ]]; then
    echo "$program is not built (it needs TALVO_BUILD_TESTS=ON)" >&2
    exit 1
  fi
done

for program in "${programs[@]}"; do
  case $program in
    dictation_latency) echo "-- dictation latency"; services=(x11 pulse keyring) ;;
    idle_cost) echo "-- idle cost"; services=(tray pulse keyring) ;;
    settings_reads) echo "-- settings reads"; services=(x11 pulse keyring) ;;
    dictation_drift) echo "-- drift over dictations"; services=(x11 pulse keyring) ;;
    *) echo "unknown program $program (known: dictation_latency idle_cost settings_reads dictation_drift)" >&2; exit 2 ;;
  esac
  "$run_with" "${services[@]}" -- "$build/bench/$program"
done
