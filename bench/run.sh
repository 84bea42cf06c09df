#!/usr/bin/env bash
# make bench: generates the benchmark archives once (cached under build/bench-data), measures
# pelmar-cli against grep and ripgrep (installed by scripts/install-deps.sh) over the same files, writes
# bench/results.md, then the line-paced device transfers, whose tables go to standard output (see bench/devices.md).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
python3 bench/run.py "$build"
echo "Electronic-copy download from a fiscal printer at 115,200 baud:"
bash bench/ecopy-transfer.sh "$build" 8
echo "Electronic-copy transfer from a cash register at 115,200 baud:"
bash bench/cash-transfer.sh "$build" 115200 4
