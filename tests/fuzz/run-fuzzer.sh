#!/usr/bin/env bash
# run-fuzzer.sh FUZZER SEED_DIR SECONDS [LIBFUZZER_ARGS...]
#
# Runs one libFuzzer program for SECONDS from the seeds in SEED_DIR. New corpus entries go
# to a temporary folder (or to $TALVO_FUZZ_WORK when set, which is kept), never into the
# repository. A crashing input is copied to $TALVO_FUZZ_ARTIFACTS (default: the current
# folder) and the run fails; add that file under tests/fuzz/regressions/<target>/ once the
# fault is fixed, so the fuzz_replay_<target> unit test keeps it fixed.
set -uo pipefail
if (($# < 3)); then
  echo "usage: run-fuzzer.sh FUZZER SEED_DIR SECONDS [LIBFUZZER_ARGS...]" >&2
  exit 2
fi
fuzzer=$1 seeds=$2 seconds=$3
shift 3

if [[ -n "${TALVO_FUZZ_WORK:-}" ]]; then
  work=$TALVO_FUZZ_WORK
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/talvo-fuzz.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/corpus" "$work/artifacts"

# -timeout: one input taking longer than this is a hang and fails the run too.
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "$seeds" 2>&1 | tee "$work/fuzz.log" \
  | grep -Ev '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)'
status=${PIPESTATUS[0]}

corpus=$(find "$work/corpus" "$seeds" -type f | wc -l)
echo "run-fuzzer: $(basename "$fuzzer"): exit $status, corpus $corpus files (seeds included)"
if ((status != 0)) || compgen -G "$work/artifacts/*" >/dev/null; then
  dest=${TALVO_FUZZ_ARTIFACTS:-$PWD}
  mkdir -p "$dest"
  cp "$work"/artifacts/* "$dest"/ 2>/dev/null
  echo "run-fuzzer: failing inputs copied to $dest" >&2
  ((status != 0)) || status=1
fi
exit "$status"
