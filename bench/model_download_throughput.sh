#!/usr/bin/env bash
# Downloads a 1.5 GB body from a server on 127.0.0.1 with the model downloader (checking
# the body's SHA-1 as it does for a catalog model) and with `curl -o` into the same folder,
# in turns, RUNS times (default 3), and prints each run's rates and their medians, their
# ratio and the downloader's peak memory. The target is a ratio of at least 0.9. A third
# anchor is what the disk takes for the same bytes written and fsynced (dd conv=fsync):
# the downloader reports done before the disk has everything, as curl does, so it may beat
# that one. Each measure starts with the disk idle (sync before it, untimed), so that one
# tool's dirty pages are not written back on the next one's time. Needs BUILD_DIR (set by
# scripts/bench.sh) with the helper programs built.
set -euo pipefail
build=${BUILD_DIR:?set BUILD_DIR to the build folder}
bytes=${MODEL_BYTES:-1500000000}
runs=${RUNS:-3}
work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/bench/model_download_server" "$bytes" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.05; done
url="http://127.0.0.1:$(cat "$work/port")/model"
# The server's body is all zeros.
sha1=$(head -c "$bytes" /dev/zero | sha1sum | cut -d' ' -f1)

seconds() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.3f", e - s }'; }
talvo_rates=() curl_rates=() disk_rates=()
for run in $(seq "$runs"); do
  sync
  talvo_line=$("$build/bench/model_download_run" "$url" "$work/data-$run" "$sha1")
  rm -rf "$work/data-$run"
  talvo_rates+=("$(sed -n 's/.* = \([0-9.]*\) MB\/s.*/\1/p' <<<"$talvo_line")")
  echo "run $run: $talvo_line"

  sync
  start=$(date +%s.%N)
  curl -s -o "$work/curl.bin" "$url"
  end=$(date +%s.%N)
  size=$(stat -c %s "$work/curl.bin")
  rm -f "$work/curl.bin"
  curl_rates+=("$(awk -v b="$size" -v t="$(seconds "$start" "$end")" 'BEGIN { printf "%.0f", b / t / 1e6 }')")

  sync
  start=$(date +%s.%N)
  head -c "$bytes" /dev/zero | dd of="$work/dd.bin" bs=4M iflag=fullblock conv=fsync status=none
  end=$(date +%s.%N)
  rm -f "$work/dd.bin"
  disk_rates+=("$(awk -v b="$bytes" -v t="$(seconds "$start" "$end")" 'BEGIN { printf "%.0f", b / t / 1e6 }')")
  echo "run $run: curl -o ${curl_rates[-1]} MB/s, dd conv=fsync ${disk_rates[-1]} MB/s"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }
talvo=$(median "${talvo_rates[@]}") curl=$(median "${curl_rates[@]}") disk=$(median "${disk_rates[@]}")
echo "medians of $runs: ModelDownloader $talvo MB/s ($(spread "${talvo_rates[@]}")), curl -o $curl MB/s ($(spread "${curl_rates[@]}")), dd conv=fsync $disk MB/s ($(spread "${disk_rates[@]}"))"
awk -v talvo="$talvo" -v curl="$curl" -v disk="$disk" 'BEGIN {
  printf "ModelDownloader / curl: %.2fx (target >= 0.9x); / durable write: %.2fx\n", talvo / curl, talvo / disk
}'
