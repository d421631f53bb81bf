#!/usr/bin/env bash
# Prints what each test that failed in a tree's last CTest run wrote, without the widget's log lines: at most
# its first 50 and last 100 lines, then, last of all, each failure's own lines (a gtest failure and the four
# lines after it, a script's "FAIL:" line), so that a long run's end says what failed and why.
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
            for (i = 1; i <= n; i++) {
                if (n > 150 && i == 51) { print "[" n - 150 " lines]"; i = n - 100; continue }
                print kept[i]
            }
            summary = summary "== " name "\n"
            for (i = 1; i <= n; i++) {
                if (kept[i] ~ /: Failure$/) {
                    for (j = i; j <= n && j <= i + 4; j++) summary = summary kept[j] "\n"
                } else if (kept[i] ~ /^FAIL:/) summary = summary kept[i] "\n"
            }
        }
        n = 0; next
    }
    /^  log: / { next }
    { kept[++n] = $0 }
    END { if (summary != "") printf "===== the failures\n%s", summary }
' "$log"
