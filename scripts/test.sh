#!/usr/bin/env bash
# Installs what is missing, builds everything in one clang tree, and runs every test: the unit and integration
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, the layer and host-program checks, and a bounded
# run of each fuzz target (the layers they reach are built once more, instrumented for them, in the same tree).
# Then the widget's own tests run once more on the build hosts get: g++, optimised, no sanitizers
# (build/release-tests), since what one compiler and optimisation leave to chance another may not; its tests run
# beside the first tree's.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
# Many tests spend most of their time waiting (on host processes they start and kill, on servers, on real-time
# limits), so more run at once than there are cores.
test_jobs=$((jobs * 2))

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
cmake --preset release-tests >/dev/null
cmake --build --preset release-tests -j "$jobs"

# The optimised tree's tests are mostly crash tests waiting on their host programs: they run beside the sanitizer
# tree's, and their output follows it.
release_log=build/release-tests/ctest-output.log
ctest --preset release-tests -j "$jobs" >"$release_log" 2>&1 &
release=$!
dev_status=0
ctest --preset dev -j "$test_jobs" || dev_status=$?
release_status=0
wait "$release" || release_status=$?
echo
echo "The optimised tree's tests (build/release-tests):"
cat "$release_log"
if [ "$dev_status" -ne 0 ] || [ "$release_status" -ne 0 ]; then
    echo
    echo "What the failed tests wrote:"
    bash scripts/failed-tests.sh build/dev
    bash scripts/failed-tests.sh build/release-tests
    exit 1
fi
