#!/usr/bin/env bash
# Electronic-copy transfer from a cash register at a paced line rate: payload bytes per second
# against what the line can carry (baud / 10 bytes per second).
# Usage: bench/cash-transfer.sh [BUILD_DIR] [BAUD] [REPORTS]
set -euo pipefail
build=${1:-build/default}
baud=${2:-115200}
reports=${3:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"; [[ -n "${feeder:-}" ]] && kill "$feeder" 2>/dev/null || true' EXIT
plan=(--seed 11 --reports "$reports" --receipts-per-day 40 --unique-no ABC12345678)
"$build/sim/pelmar-sim" archive "$work/src" "${plan[@]}" > /dev/null
payload=$(find "$work/src/ABC12345678" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
# The simulator lives while its standard input is open.
mkfifo "$work/in"
sleep 3600 > "$work/in" &
feeder=$!
"$build/sim/pelmar-sim" cash --pty --baud "$baud" --device "$work/src" "${plan[@]}" < "$work/in" > "$work/line" &
for _ in $(seq 50); do [[ -s "$work/line" ]] && break; sleep 0.1; done
port=$(head -1 "$work/line")
start=$(date +%s.%N)
"$build/app/pelmar-cli" import cash --port "$port" --baud "$baud" --data-root "$work/root" > /dev/null 2> "$work/err"
end=$(date +%s.%N)
diff -r -x range.txt "$work/src/ABC12345678" "$work/root/Karvent/CDData/ABC12345678" > /dev/null
awk -v p="$payload" -v s="$start" -v e="$end" -v b="$baud" 'BEGIN {
    t = e - s; line = b / 10;
    printf "baud %d, payload %d B in %.2f s: %.0f B/s payload, line %.0f B/s, %.1f %% of the line\n",
        b, p, t, p / t, line, 100 * p / t / line }'
