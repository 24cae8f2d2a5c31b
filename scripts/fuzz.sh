#!/usr/bin/env bash
# scripts/fuzz.sh SECONDS [TARGET...]: a longer fuzzing run (CI runs each target for 10 s).
# Builds the fuzz targets with clang (build-test/fuzz, as scripts/test.sh does) and runs
# each TARGET (default: all of tests/fuzz/corpus/*) for SECONDS, at most
# $TALVO_FUZZ_PARALLEL (default 3) at a time. The corpus each run grows is kept in
# build-test/fuzz/long/<target>/corpus for the next run, never in the repository; crashing
# inputs land in build-test/fuzz/long/<target>/crashes. Ends with a table of
# executions per second and corpus size per target; fails if any target crashed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${TALVO_TEST_BUILD_ROOT:-$here/build-test}/fuzz
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
parallel=${TALVO_FUZZ_PARALLEL:-3}
source "$here/scripts/clang-tools.sh"
cc=$(clang_tool clang)
jobs=${TALVO_TEST_JOBS:-$(nproc)}
if (($# > 0)); then
  targets=("$@")
else
  mapfile -t targets < <(cd "$here/tests/fuzz/corpus" && ls)
fi

cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="${cc/clang/clang++}" -DTALVO_FUZZ=ON >/dev/null
cmake --build "$out" -j"$jobs" --target talvo_fuzzers

# The sanitizer options the tests use (halt at the first report, third-party suppressions).
# shellcheck source=/dev/null
source "$out/sanitizer-env.sh"

run_one() { # target
  local t=$1 dir="$out/long/$1"
  mkdir -p "$dir"
  TALVO_FUZZ_WORK=$dir TALVO_FUZZ_ARTIFACTS=$dir/crashes \
    "$here/tests/fuzz/run-fuzzer.sh" "$out/tests/fuzz_$t" "$here/tests/fuzz/corpus/$t" "$seconds" \
    >"$dir/run.log" 2>&1
}

status=0
pids=()
names=()
for t in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
  echo "fuzz: $t for ${seconds}s (log: $out/long/$t/run.log)"
  run_one "$t" &
  pids+=($!)
  names+=("$t")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz: ${names[$i]} FAILED, see $out/long/${names[$i]}/run.log and .../crashes/" >&2
    status=1
  fi
done

printf '%-16s %12s %10s %8s\n' target exec/s runs corpus
for t in "${targets[@]}"; do
  log=$out/long/$t/run.log
  printf '%-16s %12s %10s %8s\n' "$t" \
    "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)" \
    "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)" \
    "$(find "$out/long/$t/corpus" -type f | wc -l)"
done
exit "$status"
