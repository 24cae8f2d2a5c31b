#!/usr/bin/env bash
# Installs what the tests need, builds Talvo and runs the whole test suite headless.
# Every service the tests use (X server, tray host, PulseAudio, Secret Service) is
# started privately per test by tests/services/run-with.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${TALVO_TEST_BUILD_ROOT:-$here/build-test}
jobs=${TALVO_TEST_JOBS:-$(nproc)}

stage_start=$SECONDS
stage() {
  local now=$SECONDS
  if [[ -n "${stage_name:-}" ]]; then
    printf '== stage %-28s %4ds\n' "$stage_name" $((now - stage_start))
  fi
  stage_name=$1
  stage_start=$now
  [[ -n "$stage_name" ]] && printf '== %s\n' "$stage_name"
  return 0
}

stage "install packages"
"$here/scripts/install-deps.sh" --tests

stage "build"
cmake -S "$here" -B "$out/normal" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_WERROR=ON >/dev/null
cmake --build "$out/normal" -j"$jobs"

stage "tests"
(cd "$out/normal" && ctest --output-on-failure -j"$jobs" --timeout 600)

stage ""
echo "== all stages passed in $SECONDS s"
