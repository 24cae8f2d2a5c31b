#!/usr/bin/env bash
# The local engine's time: whisper-cli on five seconds of audio with 4 threads, the count
# talvo chooses and every logical CPU, beside process start and model load alone (a tenth
# of a second of audio, which whisper.cpp does not encode). Two generated models
# (tests/support/TinyWhisperModel.h; no real weights are downloaded here): the tiny shape,
# and one of large-v3-turbo's shape and size (1.62 GB, F16) whose decoder ends after one
# token, so its figures are the real encoder's cost and the real load. The whisper-cli
# that ships (build/libexec/talvo, ggml's CPU variant chosen at run time) and, when built,
# one for this CPU (bench/whisper-native, GGML_NATIVE=ON) run on the same input. Each
# figure is the median of RUNS runs (default 5); a run longer than LIMIT seconds (default
# 600) is stopped and the figure shows as ">LIMIT s" (a build without AVX or F16C takes
# minutes on large-v3-turbo's half-precision matrices). MODELS picks the models (default
# "tiny large-v3-turbo").
# Needs BUILD_DIR (set by scripts/bench.sh) with local_bench_inputs built.
set -euo pipefail
build=${BUILD_DIR:?set BUILD_DIR to the build folder}
runs=${RUNS:-5}
limit=${LIMIT:-600}
models=${MODELS:-tiny large-v3-turbo}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

chosen=$("$build/bench/local_bench_inputs" "$work")
all=$(nproc)

# median_ms PROGRAM MODEL WAV THREADS: the median wall time of whisper-cli as talvo runs it.
median_ms() {
  local program=$1 model=$2 wav=$3 threads=$4 times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    local status=0
    timeout "$limit" "$program" -m "$model" -l nl --no-timestamps -np -f "$wav" -t "$threads" >/dev/null 2>&1 ||
      status=$?
    if ((status == 124)); then
      echo ">${limit} s"
      return
    elif ((status != 0)); then
      echo "failed ($status)"
      return
    fi
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

declare -A programs=([shipped]="$build/libexec/talvo/whisper-cli" [native]="$build/bench/whisper-native/whisper-cli")
for shape in $models; do
  model=$work/ggml-$shape-shape.bin
  echo "whisper-cli, model of the $shape shape, median of $runs runs (ms); $all logical CPUs, talvo's -t is $chosen"
  printf '%-10s %12s %12s %12s %16s\n' build "5 s, -t 4" "5 s, -t $chosen" "5 s, -t $all" "start+load -t $chosen"
  for name in shipped native; do
    program=${programs[$name]}
    if [[ ! -x $program ]]; then
      printf '%-10s (not built: %s)\n' "$name" "$program"
      continue
    fi
    printf '%-10s %12s %12s %12s %16s\n' "$name" \
      "$(median_ms "$program" "$model" "$work/5s.wav" 4)" \
      "$(median_ms "$program" "$model" "$work/5s.wav" "$chosen")" \
      "$(median_ms "$program" "$model" "$work/5s.wav" "$all")" \
      "$(median_ms "$program" "$model" "$work/0.1s.wav" "$chosen")"
  done
done
