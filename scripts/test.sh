#!/usr/bin/env bash
# Installs what is missing, builds everything in one clang tree, and runs every test: the unit and integration
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, the layer and host-program checks, and a bounded
# run of each fuzz target (the layers they reach are built once more, instrumented for them, in the same tree).
# Then the widget's own tests run once more on the build hosts get: g++, optimised, no sanitizers
# (build/release-tests), since what one compiler and optimisation leave to chance another may not.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

cmake --preset release-tests >/dev/null
cmake --build --preset release-tests -j "$jobs"
ctest --preset release-tests -j "$jobs"
