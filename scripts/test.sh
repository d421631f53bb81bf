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

# The optimised tree's work runs beside the sanitizer tree's, in the background: beside_tree COMMAND... starts it
# with its output in build/release-tests/beside-output.log; beside_tree_done then waits for it, prints that output
# under a heading and returns its status.
beside_log=build/release-tests/beside-output.log
beside_tree() {
    "$@" >"$beside_log" 2>&1 &
    beside=$!
}
beside_tree_done() {
    local status=0
    wait "$beside" || status=$?
    echo
    echo "$1 (build/release-tests):"
    cat "$beside_log"
    return "$status"
}

cmake --preset dev >/dev/null
cmake --preset release-tests >/dev/null
# The optimised tree builds at a lower priority: it takes the cores that the sanitizer tree's build leaves idle
# (while a last large file compiles alone, while programs link) and yields them otherwise, so the two builds end
# sooner together than one after the other.
beside_tree nice -n 10 cmake --build --preset release-tests -j "$jobs"
dev_status=0
cmake --build --preset dev -j "$jobs" || dev_status=$?
release_status=0
beside_tree_done "The optimised tree's build" || release_status=$?
if [ "$dev_status" -ne 0 ] || [ "$release_status" -ne 0 ]; then
    exit 1
fi

# The optimised tree's tests are mostly crash tests waiting on their host programs: they run beside the sanitizer
# tree's, and their output follows it.
beside_tree ctest --preset release-tests -j "$jobs"
dev_status=0
ctest --preset dev -j "$test_jobs" || dev_status=$?
release_status=0
beside_tree_done "The optimised tree's tests" || release_status=$?
if [ "$dev_status" -ne 0 ] || [ "$release_status" -ne 0 ]; then
    echo
    echo "What the failed tests wrote:"
    bash scripts/failed-tests.sh build/dev
    bash scripts/failed-tests.sh build/release-tests
    exit 1
fi
