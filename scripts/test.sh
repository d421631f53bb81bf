#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: the unit and integration tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

# The fuzz targets need clang; their tree is built first so that the test run can drive them.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target records_fuzzer images_fuzzer

cmake --preset dev -DZORVANE_FUZZ_BIN_DIR="$PWD/build/fuzz/fuzz" >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"
