#!/usr/bin/env bash
# Installs what the tests need, builds Talvo and runs the whole test suite headless.
# Every service the tests use (X server, tray host, PulseAudio, Secret Service) is
# started privately per test by tests/services/run-with.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${TALVO_TEST_BUILD_ROOT:-$here/build-test}
jobs=${TALVO_TEST_JOBS:-$(nproc)}
source "$here/scripts/whisper-source.sh"
source "$here/scripts/clang-tools.sh"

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
cmake -S "$here" -B "$out/normal" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_WERROR=ON \
  "${whisper_source[@]}" >/dev/null
cmake --build "$out/normal" -j"$jobs"

stage "tests"
(cd "$out/normal" && ctest --output-on-failure -j"$jobs" --timeout 600)

# The .deb as a user meets it: built, linted, installed, started under Xvfb with the
# tests above, removed. Installing needs root.
stage "package"
deb=$(TALVO_WHISPER_CLI="$out/normal/libexec/talvo/whisper-cli" "$here/scripts/package.sh" "$out/package" | tail -n 1)
sudo=
if [[ $(id -u) -ne 0 ]]; then sudo=sudo; fi
$sudo bash "$here/tests/package/check-deb.sh" "$deb" "$out/normal"

# The same .deb on Debian 13 and its desktops, and a source build there
# (tests/services/debian13; the tree is cached outside the clone).
stage "debian 13"
$sudo bash "$here/scripts/debian13-stage.sh" "$deb" "$out/normal"

# Quality gates (docs/quality.md): the suite again under the sanitizers, the fuzz targets
# briefly, and the static checks. A sanitizer report fails its test.
# The normal build holds the warnings to -Werror; sanitizer instrumentation makes GCC warn
# falsely (array bounds, null dereference), so these builds don't.
# whisper.cpp is not under test there: they run the normal tree's whisper-cli, uninstrumented.
sanitizer_build() { # dir, extra cmake arguments...
  local dir=$1
  shift
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_BUILD_BENCH=OFF \
    -DTALVO_WHISPER_CLI="$out/normal/libexec/talvo/whisper-cli" "$@" >/dev/null
}

stage "build asan+ubsan"
sanitizer_build "$out/asan" -DTALVO_SANITIZE=address,undefined
cmake --build "$out/asan" -j"$jobs"

stage "tests asan+ubsan"
# Label nosanitize: tests that cannot run under a sanitizer (each says why in its .cmake).
(cd "$out/asan" && ctest --output-on-failure -j"$jobs" --timeout 900 -LE 'nosanitize')

stage "build tsan"
sanitizer_build "$out/tsan" -DTALVO_SANITIZE=thread
# The build runs the icon renderer, whose QPainter work Qt spreads over its own thread pool
# with locks ThreadSanitizer cannot see; what is under test here are our threaded tests.
TSAN_OPTIONS=report_bugs=0 cmake --build "$out/tsan" -j"$jobs"

stage "tests tsan (threaded)"
(cd "$out/tsan" && ctest --output-on-failure -j"$jobs" --timeout 900 -L threaded -LE 'nosanitize')

stage "build fuzz"
fuzz_cc=$(clang_tool clang)
sanitizer_build "$out/fuzz" -DCMAKE_C_COMPILER="$fuzz_cc" -DCMAKE_CXX_COMPILER="${fuzz_cc/clang/clang++}" -DTALVO_FUZZ=ON \
  -DTALVO_BUNDLE_WHISPER=OFF
cmake --build "$out/fuzz" -j"$jobs" --target talvo_fuzzers

stage "fuzz (short)"
(cd "$out/fuzz" && ctest --output-on-failure -j"$jobs" -L fuzz)

stage "lint"
"$here/scripts/lint.sh" "$out/normal"

stage ""
echo "== all stages passed in $SECONDS s"
