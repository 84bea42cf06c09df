#!/usr/bin/env bash
# Builds the fuzz targets with clang (preset "fuzz", AddressSanitizer and UBSan) and runs each for
# FUZZ_SECONDS (default 60) seconds.
#
#   bash fuzz/run.sh [SECONDS]          (make fuzz FUZZ_SECONDS=600)
#
# Environment: FUZZ_TARGETS a space-separated list of target names (default: every fuzz_* target;
# "device" stands for the readers of a device's answer), FUZZ_JOBS targets run side by side (1).
# Corpora live in build/fuzz/corpus/<target>, seeded from fuzz/seeds/<target> and from a
# synthetic archive; crashing inputs are written to build/fuzz/crashes/<target>. A table of
# targets, seconds, executions and findings is printed at the end and kept in
# build/fuzz/summary.md.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
jobs=${FUZZ_JOBS:-1}
out=build/fuzz
device_targets="fuzz_printer_frame fuzz_printer_identity fuzz_ecopy_answer fuzz_fm_answer fuzz_fmr
  fuzz_verify_answer fuzz_q5_link fuzz_q5_fields fuzz_taxi_answer"
targets=${FUZZ_TARGETS:-}
targets=${targets//device/$device_targets}

[ -f "$out/build.ninja" ] || cmake --preset fuzz >/dev/null
if [ -n "$targets" ]; then
  # shellcheck disable=SC2086
  cmake --build "$out" -j "$(nproc)" --target $targets pelmar-sim
else
  cmake --build "$out" -j "$(nproc)"
  targets=$(cd "$out/fuzz" && for b in fuzz_*; do [ -f "$b" ] && [ -x "$b" ] && echo "$b"; done)
fi
bash fuzz/seed.sh "$out/corpus" "$out/sim/pelmar-sim"

run_one() { # name -> writes $out/<name>.log, returns the fuzzer's status
  local name=$1 bin=$out/fuzz/$1
  mkdir -p "$out/corpus/$name" "$out/crashes/$name"
  [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$out/corpus/$name/" 2>/dev/null || true
  "$bin" "$out/corpus/$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$out/crashes/$name/" -print_final_stats=1 2>"$out/$name.log"
}

status=0
running=0
for name in $targets; do
  [ -x "$out/fuzz/$name" ] || { echo "no fuzz target $name" >&2; status=1; continue; }
  echo "== $name: $seconds s"
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done

{
  echo "| target | seconds | executions | corpus | peak RSS MB | findings |"
  echo "|---|---|---|---|---|---|"
  for name in $targets; do
    log=$out/$name.log
    [ -f "$log" ] || continue
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
    corpus=$(find "$out/corpus/$name" -type f | wc -l)
    found=$(find "$out/crashes/$name" -type f | wc -l)
    echo "| $name | $seconds | ${execs:-?} | $corpus | ${rss:-?} | $found |"
    [ "$found" -eq 0 ] || echo "   $name: see $log and $out/crashes/$name/" >&2
  done
} | tee "$out/summary.md"
exit $status
