#!/usr/bin/env bash
# Runs the demo program on scripts and checks its transcripts.
#
#   run-demo-test.sh CASE DEMO CHAT-SERVER CASES-DIR
#
# CASE "conversation", "attachments", "commands" or "closed": one run against the chat server inside the demo. CASE "restart": two
# runs on one data folder against one outside chat server, the second continuing the conversation from its
# stored history. CASE "restart-inside": the same two runs, each with the chat server inside the demo, which
# keeps its state in the data folder too. Each run's script is CASES-DIR/<run>.script (run in CASES-DIR); its transcript must hold the
# lines of <run>.expect in order (fixed texts, each found on a line after the previous one). A script's
# /wait-for that times out fails the run.
set -euo pipefail

case_name=$1 demo=$2 chat_server=$3 cases=$4
work=$(mktemp -d)
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The lines of $2 appear in the file $1 in order (lines of $2 starting with "# " are comments).
check_transcript() {
    local transcript=$1 expectations=$2 at=0 found expected
    while IFS= read -r expected; do
        # A comment is "#" and a space; "#3 you: ..." is a line of the screen to find.
        [[ -z "$expected" || "$expected" == "#" || "$expected" == "# "* ]] && continue
        found=$(tail -n "+$((at + 1))" "$transcript" | grep -n -F -m1 -- "$expected" | cut -d: -f1 || true)
        if [ -z "$found" ]; then
            echo "FAIL: after line $at of the transcript, no line holds: $expected"
            return 1
        fi
        at=$((at + found))
    done < "$expectations"
}

# Runs the demo on <run>.script with the given options and checks its transcript.
run_demo() {
    local run=$1
    shift
    local transcript=$work/$run.transcript status=0
    # Paths in a script are relative to the scripts' folder.
    (cd "$cases" && "$demo" --script "$run.script" --data "$work/data" "$@") > "$transcript" 2> "$work/$run.stderr" ||
        status=$?
    echo "===== transcript of $run (exit $status)"
    cat "$transcript"
    if [ -s "$work/$run.stderr" ]; then
        echo "===== standard error of $run"
        cat "$work/$run.stderr"
    fi
    if [ "$status" -ne 0 ]; then
        echo "FAIL: $run ended with status $status"
        return 1
    fi
    check_transcript "$transcript" "$cases/$run.expect"
}

case "$case_name" in
conversation | attachments)
    run_demo "$case_name" --always-open --no-topics --quick-agent
    ;;
commands)
    # With the organisation's topics menu.
    run_demo "$case_name" --always-open --quick-agent
    ;;
closed)
    # An organisation outside its hours, with its topics menu.
    run_demo "$case_name" --always-closed --quick-agent
    ;;
restart)
    # The outside server keeps the conversation while the demo stops and starts again; its first line names
    # its address, read with a time limit.
    mkfifo "$work/server-output"
    "$chat_server" --port 0 --control --always-open --no-topics > "$work/server-output" &
    server_pid=$!
    exec 3< "$work/server-output"
    read -r -t 20 -u 3 first_line
    url=$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' <<< "$first_line")
    if [ -z "$url" ]; then
        echo "FAIL: the chat server did not start: $first_line"
        exit 1
    fi
    run_demo restart-before --server "$url"
    run_demo restart-after --server "$url"
    ;;
restart-inside)
    run_demo restart-before --always-open --no-topics --quick-agent
    run_demo restart-after --always-open --no-topics --quick-agent
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "PASS: $case_name"
