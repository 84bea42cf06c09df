#!/usr/bin/env bash
# make bench: generates the benchmark archives once (cached under build/bench-data), measures
# pelmar-cli against grep and cat as whole processes, and writes bench/results.md.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 bench/run.py "${1:-build/default}"
