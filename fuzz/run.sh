#!/usr/bin/env bash
# Builds every fuzz target with clang (preset "fuzz") and runs each for FUZZ_SECONDS (default 60)
# seconds. Corpora live in build/fuzz/corpus/<target>, seeded from fuzz/seeds/<target> and from a
# synthetic archive; crashing inputs are written to build/fuzz/crashes/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
out=build/fuzz
[ -f "$out/build.ninja" ] || cmake --preset fuzz >/dev/null
cmake --build "$out" -j "$(nproc)"
bash fuzz/seed.sh "$out/corpus" "$out/sim/pelmar-sim"
status=0
for bin in "$out"/fuzz/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  name=$(basename "$bin")
  mkdir -p "$out/corpus/$name" "$out/crashes/$name"
  [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$out/corpus/$name/" 2>/dev/null || true
  echo "== $name: $seconds s"
  if ! "$bin" "$out/corpus/$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
        -max_len=65536 -artifact_prefix="$out/crashes/$name/" -print_final_stats=1 2>"$out/$name.log"; then
    status=1
    echo "   found a failure: see $out/$name.log and $out/crashes/$name/"
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$out/$name.log" | sed 's/^/   /' || true
done
exit $status
