#!/usr/bin/env bash
# Seeds the fuzz corpora from the committed fixtures.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
seed() { # target, files...
  local t=$1; shift
  mkdir -p "$corpus/$t"
  for f in "$@"; do [ -f "$f" ] && cp -n "$f" "$corpus/$t/$(echo "$f" | tr '/' '_')" 2>/dev/null || true; done
}
shopt -s globstar nullglob
seed fuzz_textvalues tests/data/**/*.txt
