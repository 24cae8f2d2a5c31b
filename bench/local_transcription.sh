#!/usr/bin/env bash
# The local engine's time: whisper-cli on five seconds of audio with the generated tiny
# model (tests/support/TinyWhisperModel.h; no real weights are downloaded here, and a
# model of large-v3-turbo's shape is not generated), with 4 threads, the count talvo
# chooses and every logical CPU, beside process start and model load alone (a tenth of a
# second of audio). The portable whisper-cli that ships (build/libexec/talvo) and, when
# built, one for this CPU (bench/whisper-native, GGML_NATIVE=ON) run on the same input.
# Each figure is the median of RUNS runs (default 5). Needs BUILD_DIR (set by
# scripts/bench.sh) with local_bench_inputs built.
set -euo pipefail
build=${BUILD_DIR:?set BUILD_DIR to the build folder}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

chosen=$("$build/bench/local_bench_inputs" "$work")
all=$(nproc)
model=$work/ggml-tiny-shape.bin

# median_ms PROGRAM WAV THREADS: the median wall time of whisper-cli as talvo runs it.
median_ms() {
  local program=$1 wav=$2 threads=$3 times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$program" -m "$model" -l nl --no-timestamps -np -f "$wav" -t "$threads" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

declare -A programs=([portable]="$build/libexec/talvo/whisper-cli" [native]="$build/bench/whisper-native/whisper-cli")
echo "whisper-cli, tiny model, median of $runs runs (ms); $all logical CPUs, talvo's -t is $chosen"
printf '%-10s %12s %12s %12s %16s\n' build "5 s, -t 4" "5 s, -t $chosen" "5 s, -t $all" "start+load -t $chosen"
for name in portable native; do
  program=${programs[$name]}
  if [[ ! -x $program ]]; then
    printf '%-10s (not built: %s)\n' "$name" "$program"
    continue
  fi
  printf '%-10s %12s %12s %12s %16s\n' "$name" \
    "$(median_ms "$program" "$work/5s.wav" 4)" \
    "$(median_ms "$program" "$work/5s.wav" "$chosen")" \
    "$(median_ms "$program" "$work/5s.wav" "$all")" \
    "$(median_ms "$program" "$work/0.1s.wav" "$chosen")"
done
