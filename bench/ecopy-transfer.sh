#!/usr/bin/env bash
# Electronic-copy download from pelmar-sim printer on a pseudo-terminal paced at 115,200 baud
# (11,520 B/s): payload bytes per second of "pelmar-cli import printer --all" with big packets
# (escaped bytes), small packets, and every packet in hex (the second pass's mode), against the
# line rate. Not a test: prints a Markdown table to paste into bench/devices.md.
# Usage: bench/ecopy-transfer.sh [BUILD_DIR] [REPORTS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
reports=${2:-20}
sim="$build/sim/pelmar-sim"
cli="$build/app/pelmar-cli"
work=$(mktemp -d)
trap 'kill "${simpid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
"$sim" archive "$work/card" --card-layout --reports "$reports" --receipts-per-day 40 >/dev/null
echo "| mode | payload B | seconds | payload B/s | share of 11,520 B/s |"
echo "|---|---|---|---|---|"
for mode in "--big-packets" "--small-packets" "--big-packets --hex"; do
  rm -rf "$work/root"
  coproc SIM { exec "$sim" printer --pty --baud 115200 --device "$work/card"; }
  simpid=$SIM_PID
  read -r pty <&"${SIM[0]}"
  start=$(date +%s.%N)
  # shellcheck disable=SC2086
  "$cli" --data-root "$work/root" import printer --all $mode --port "$pty" >/dev/null 2>"$work/err" ||
    { echo "| $mode | failed: $(tail -1 "$work/err") | | | |"; kill "$simpid"; wait "$simpid" 2>/dev/null || true; continue; }
  end=$(date +%s.%N)
  kill "$simpid"; wait "$simpid" 2>/dev/null || true
  bytes=$(find "$work/root" -type f \( -name '????.txt' -o -name 'id*.txt' \) -printf '%s\n' | awk '{s+=$1} END {print s+0}')
  awk -v m="$mode" -v b="$bytes" -v s="$start" -v e="$end" \
    'BEGIN { t = e - s; r = b / t; printf "| %s | %d | %.1f | %.0f | %.1f %% |\n", m, b, t, r, 100 * r / 11520 }'
done
