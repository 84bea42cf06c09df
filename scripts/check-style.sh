#!/usr/bin/env bash
# Formatting of every C++ file, and clang-tidy on the files changed since BASE (default: the
# previous commit). Needs the compile database of build/default (any configured build will do).
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-HEAD~1}
mapfile -t all < <(git ls-files '*.cpp' '*.h' | grep -v '^tests/data/')
clang-format --dry-run -Werror "${all[@]}"
echo "check-style: formatting of ${#all[@]} files is clean"
db=${BUILD_DIR:-build/default}
if ! git rev-parse -q --verify "$base" >/dev/null; then
  echo "check-style: no commit $base, clang-tidy skipped"
  exit 0
fi
mapfile -t changed < <(git diff --name-only --diff-filter=AM "$base" -- '*.cpp' | grep -E '^(src|app)/' || true)
if [ ${#changed[@]} -eq 0 ]; then
  echo "check-style: no changed sources for clang-tidy"
  exit 0
fi
clang-tidy -p "$db" --quiet "${changed[@]}"
echo "check-style: clang-tidy clean on ${#changed[@]} changed files"
