#!/usr/bin/env bash
# Installs what is missing, builds the demo in the optimised tree and starts it with the chat server inside
# it. Arguments go to the demo (e.g. --always-open, --data DIR, --server URL; --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --demo

# The release tree without its benchmarks, which the demo does not need.
cmake --preset release -DZORVANE_BENCH=OFF >/dev/null
cmake --build --preset release --target zorvane-demo -j "$(nproc)"
exec build/release/examples/demo/zorvane-demo "$@"
