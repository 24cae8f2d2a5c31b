#!/usr/bin/env bash
# scripts/lint.sh [BUILD_DIR]: the static checks CI runs.
#  - the layers (scripts/check-layers.py): which folder of src/ may include which;
#  - clang-format (.clang-format) on every C++ file under src/, tests/ and bench/;
#  - clang-tidy (.clang-tidy) on every file under src/, with BUILD_DIR's compile_commands.json
#    (a configured and built tree: moc output must exist). Warnings are errors.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${TALVO_TEST_BUILD_ROOT:-$here/build-test}/normal}
jobs=${TALVO_TEST_JOBS:-$(nproc)}
cd "$here"
source scripts/clang-tools.sh
clang_format=$(clang_tool clang-format)
run_clang_tidy=$(clang_tool run-clang-tidy)

status=0
echo "lint: layers of src/"
python3 scripts/check-layers.py || status=1

mapfile -t sources < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
echo "lint: clang-format on ${#sources[@]} files"
mapfile -t unformatted < <(printf '%s\0' "${sources[@]}" |
  xargs -0 -n 16 -P "$jobs" sh -c 'tool=$1; shift; for f; do "$tool" --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh "$clang_format" |
  sort)
if ((${#unformatted[@]})); then
  printf 'lint: not formatted: %s\n' "${unformatted[@]}" >&2
  echo "lint: see the differences with $clang_format --dry-run FILE, fix with $clang_format -i FILE" >&2
  status=1
fi

if [[ ! -f "$build/compile_commands.json" ]]; then
  echo "lint: no $build/compile_commands.json (configure and build first)" >&2
  exit 1
fi
echo "lint: clang-tidy on src/ with $build/compile_commands.json"
# run-clang-tidy runs one clang-tidy per file in parallel; the regex picks our sources out
# of the compile database (generated moc files live in the build tree, not under src/).
if ! "$run_clang_tidy" -quiet -j "$jobs" -p "$build" "^$here/src/.*\.cpp\$" >"$build/clang-tidy.log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E "^$here/.*(warning|error):" | sort -u >&2 || true
  echo "lint: clang-tidy found problems (full output: $build/clang-tidy.log)" >&2
  status=1
fi
exit "$status"
