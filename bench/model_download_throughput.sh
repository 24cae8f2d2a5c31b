#!/usr/bin/env bash
# Downloads a 1.5 GB body from a server on 127.0.0.1 twice in the same run: once with the
# model downloader (checking the body's SHA-1 as it does for a catalog model), once with
# `curl -o` into the same folder, and prints both rates, their ratio and the downloader's
# peak memory. The target is a ratio of at least 0.9. The downloader puts a model in place
# only once it is on disk, and curl never waits for the disk, so a third figure is what the
# disk takes for the same bytes written and fsynced (dd conv=fsync): no durable download
# can be faster than that. Needs BUILD_DIR (set by
# scripts/bench.sh) with the helper programs built.
set -euo pipefail
build=${BUILD_DIR:?set BUILD_DIR to the build folder}
bytes=${MODEL_BYTES:-1500000000}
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

talvo_line=$("$build/bench/model_download_run" "$url" "$work/data" "$sha1")
echo "$talvo_line"
talvo_rate=$(sed -n 's/.* = \([0-9.]*\) MB\/s.*/\1/p' <<<"$talvo_line")

start=$(date +%s.%N)
curl -s -o "$work/curl.bin" "$url"
end=$(date +%s.%N)
size=$(stat -c %s "$work/curl.bin")
rm -f "$work/curl.bin"
sync
dd_start=$(date +%s.%N)
head -c "$bytes" /dev/zero | dd of="$work/dd.bin" bs=4M iflag=fullblock conv=fsync status=none
dd_end=$(date +%s.%N)
rm -f "$work/dd.bin"
awk -v b="$size" -v s="$start" -v e="$end" -v ds="$dd_start" -v de="$dd_end" -v talvo="$talvo_rate" 'BEGIN {
  t = e - s; curl = b / t / 1e6; dt = de - ds; disk = b / dt / 1e6
  printf "curl -o:         %d bytes in %.2f s = %.0f MB/s\n", b, t, curl
  printf "dd conv=fsync:   %d bytes in %.2f s = %.0f MB/s\n", b, dt, disk
  printf "ModelDownloader / curl: %.2fx (target >= 0.9x); / durable write: %.2fx\n", talvo / curl, talvo / disk
}'
