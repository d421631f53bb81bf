#!/usr/bin/env bash
# Prints what each test that failed in a tree's last CTest run wrote, without the widget's log lines, at most
# 150 lines a test: a long run's failures are then found at its end.
#
#   failed-tests.sh BUILD-TREE
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Testing: / { n = 0; name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
    /^Test Failed\.|^Test Passed\./ {
        if ($0 ~ /Failed/) {
            print "===== " name " (failed)"
            for (i = 1; i <= n && i <= 150; i++) print kept[i]
            if (n > 150) print "[" n - 150 " more lines]"
        }
        n = 0; next
    }
    /^  log: / { next }
    { kept[++n] = $0 }
' "$log"
