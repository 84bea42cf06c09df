#!/usr/bin/env bash
# Seeds the fuzz corpora from the committed fixtures and from a small synthetic archive.
set -euo pipefail
corpus=$1
sim=${2:-build/default/sim/pelmar-sim}
mkdir -p "$corpus"
shopt -s globstar nullglob
seed() { # target, files...
  local t=$1; shift
  mkdir -p "$corpus/$t"
  for f in "$@"; do
    [ -f "$f" ] || continue
    [ "$(stat -c %s "$f")" -le 65536 ] || continue
    cp -n "$f" "$corpus/$t/$(echo "$f" | tr '/' '_')" 2>/dev/null || true
  done
}
arch=""
if [ -x "$sim" ]; then
  arch=$(dirname "$corpus")/seed-archive
  [ -d "$arch" ] || "$sim" archive "$arch" --seed 3 --reports 6 --receipts-per-day 8 --invoices --pharmacy >/dev/null 2>&1 || arch=""
fi
txt=(tests/data/**/*.txt)
[ -n "$arch" ] && txt+=("$arch"/**/*.txt)
seed fuzz_textvalues "${txt[@]}"
seed fuzz_idfile tests/data/**/id*.txt ${arch:+"$arch"/**/id*.txt}
seed fuzz_header "${txt[@]}"
seed fuzz_parse "${txt[@]}"
seed fuzz_receipt "${txt[@]}"
seed fuzz_graphics "${txt[@]}"
seed fuzz_fmr tests/data/**/*.fmr
seed fuzz_xml tests/data/**/*.xml
seed fuzz_ecb tests/data/**/*.ecb ${arch:+"$arch"/**/*.ecb}
