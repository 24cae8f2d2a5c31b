# shellcheck shell=bash
# Sourced by the scripts that run clang tools, so that none names a clang version: Debian 12
# has clang 14, Debian 13 clang 19 (scripts/install-deps.sh installs the release's own).
#
# clang_tool NAME: prints the command for the clang tool NAME (clang, clang++, clang-format,
# run-clang-tidy, ...): the highest-versioned NAME-N on PATH, else NAME itself. Fails, with
# a message, when neither is installed.
clang_tool() {
  local name=$1 best="" best_version=-1 candidate version
  while IFS= read -r candidate; do
    version=${candidate##*-}
    if ((version > best_version)); then
      best=$candidate
      best_version=$version
    fi
  done < <(compgen -c -- "$name-" | grep -E "^${name//+/\\+}-[0-9]+\$" | sort -u)
  if [[ -n $best ]]; then
    echo "$best"
  elif command -v "$name" >/dev/null 2>&1; then
    echo "$name"
  else
    echo "no $name found: run scripts/install-deps.sh --tests" >&2
    return 1
  fi
}
