#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark. A benchmark that misses a goal exits non-zero; the rest
# still run, and the script ends with the names of those that missed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
missed=()
for b in build/release/bench/*_bench; do
    "$b" || missed+=("$(basename "$b")")
done
if ((${#missed[@]})); then
    echo "goals missed: ${missed[*]}"
    exit 1
fi
