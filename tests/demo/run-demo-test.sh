#!/usr/bin/env bash
# Runs the demo program on scripts and checks its transcripts.
#
#   run-demo-test.sh CASE DEMO CHAT-SERVER CASES-DIR
#
# CASE "script": a script whose /wait-for times out ends there with status 1, and one named by a folder or
# a missing file is refused with status 2. CASE "conversation", "attachments", "numbers", "commands" or "closed": one run against the chat server inside the demo. CASE "restart": two
# runs on one data folder against one outside chat server, the second continuing the conversation from its
# stored history. CASE "restart-inside": the same two runs, each with the chat server inside the demo, which
# keeps its state in the data folder too, and its port. CASE "port": two runs with the chat server inside the
# demo, the second while another server holds the data folder's port. CASE "failed": two runs against one outside chat server,
# the first while it refuses texts and uploads (a text and a voice message show failed), the second, with the
# server taking them again, sending both again from their rows' resend buttons (the voice message's upload held
# until the demo shows it uploading and says so to a second resend); then a third with the server gone. Each
# run's script is
# CASES-DIR/<run>.script (run in CASES-DIR); its transcript must hold the lines of <run>.expect in order (fixed
# texts, each found on a line after the previous one), and match the patterns of <run>.lines where there is one.
# A script's /wait-for that times out fails the run. CASE "photo-size": an own photo whose kept picture has gone,
# while the outside server holds its file, is shown at once without its size, and with it once the server
# answers. CASE "unrated": a rating the outside server holds unanswered is
# dropped unsent by the next resolution, and the demo says so. CASE "offline": an outside chat server that refuses the
# demo's channel, is given with a path where nothing is served, then one whose hub is down, then one that does not answer; each run says which. CASE "resend": a file refused for a full quota
# is sent again into the same refusal, then into a server that has gone. CASE "too-long": a text over an outside
# server's limit on one hub message is failed with the server's words, and its row offers no resend.
# CASE "unkept-download": a document whose download cannot be kept (its folder cannot be made) is opened, and the
# demo says why. CASE "lock": a second demo on the data folder of a running one ends at once. CASE "interrupt":
# Ctrl-C at the prompt of a demo at a terminal, or while it waits or records, ends it as /quit does, and the next
# run shows no message of the interrupted recording.
set -euo pipefail

case_name=$1 demo=$2 chat_server=$3 cases=$4
work=$(mktemp -d)
# The processes started in the background, stopped at the end.
pids=()
cleanup() {
    exec 5>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Waits until the file $1 holds the text $2, at most $3 seconds.
wait_for_text() {
    local tries
    for ((tries = 0; tries < $3 * 10; tries++)); do
        grep -q -F -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "FAIL: $1 does not show \"$2\" within $3 s:"
    cat "$1"
    return 1
}

# Waits for the background process $1 to end, at most $2 seconds; its exit status goes into ended_status.
wait_for_end() {
    local tries
    for ((tries = 0; tries < $2 * 10; tries++)); do
        if ! kill -0 "$1" 2>/dev/null; then
            ended_status=0
            wait "$1" || ended_status=$?
            return 0
        fi
        sleep 0.1
    done
    echo "FAIL: process $1 has not ended within $2 s"
    return 1
}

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

# Each line of $2 (if there is such a file) is an extended regular expression that some line of the file $1
# matches; one starting with "! " is one that no line matches (lines starting with "# " are comments).
check_lines() {
    local transcript=$1 patterns=$2 pattern
    [ -f "$patterns" ] || return 0
    while IFS= read -r pattern; do
        [[ -z "$pattern" || "$pattern" == "# "* ]] && continue
        if [[ "$pattern" == "! "* ]]; then
            if grep -Eq -- "${pattern#! }" "$transcript"; then
                echo "FAIL: a line of the transcript matches: ${pattern#! }"
                return 1
            fi
        elif ! grep -Eq -- "$pattern" "$transcript"; then
            echo "FAIL: no line of the transcript matches: $pattern"
            return 1
        fi
    done < "$patterns"
}

# Runs the demo on <run>.script with the given options and checks its transcript.
run_demo() {
    local run=$1
    shift
    local transcript=$work/$run.transcript status=0 expected=${expected_status:-0}
    # Paths in a script are relative to the scripts' folder.
    (cd "$cases" && "$demo" --script "$run.script" --data "$work/data" "$@") > "$transcript" 2> "$work/$run.stderr" ||
        status=$?
    echo "===== transcript of $run (exit $status)"
    cat "$transcript"
    if [ -s "$work/$run.stderr" ]; then
        echo "===== standard error of $run"
        cat "$work/$run.stderr"
    fi
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL: $run ended with status $status, not $expected"
        return 1
    fi
    check_transcript "$transcript" "$cases/$run.expect"
    check_lines "$transcript" "$cases/$run.lines"
}

# Starts an outside chat server with the options given; its first line names its address, read with a time
# limit, into url.
start_chat_server() {
    mkfifo "$work/server-output"
    "$chat_server" "$@" > "$work/server-output" &
    pids+=($!)
    exec 3< "$work/server-output"
    read -r -t 20 -u 3 first_line
    url=$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' <<< "$first_line")
    if [ -z "$url" ]; then
        echo "FAIL: the chat server did not start: $first_line"
        exit 1
    fi
}

# POSTs the JSON $2 to the outside server's control route $1.
control() {
    curl --silent --show-error --fail --max-time 10 -X POST -H 'Content-Type: application/json' \
        --data "$2" "${url%/}/control/$1" > /dev/null
}

case "$case_name" in
conversation | attachments | numbers)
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
restart | failed | offline | resend | unrated | photo-size)
    # The outside server keeps the conversation while the demo stops and starts again.
    start_chat_server --port 0 --control --always-open --no-topics
    if [ "$case_name" = restart ]; then
        run_demo restart-before --server "$url"
        # A root given with a "/" too many: the widget and the demo's control commands reach the same server.
        run_demo restart-after --server "${url}/"
    elif [ "$case_name" = resend ]; then
        # The customer's quota is full: a file fails, and fails again when sent again, each time saying that sending
        # it again cannot help. Then the server goes (once the demo has said so), and the next resend fails as a
        # server that was away, without the old refusal.
        control uploads '{"answer": "refused", "status": 507}'
        (wait_for_text "$work/refused-again.transcript" "failed again" 60 > /dev/null && kill "${pids[0]}") &
        pids+=($!)
        run_demo refused-again --server "$url"
    elif [ "$case_name" = photo-size ]; then
        # Once the photo's picture is kept, the kept file goes and the server holds every request for its files;
        # the agent says so. The server answers once the demo has shown the row without its size.
        control agent '{"enabled": false}'
        (
            # In the customer's own folder of the caches, whoever's it is.
            caches=$work/data/documents/Caches
            for ((tries = 0; tries < 300; tries++)); do
                [ -n "$(ls -A "$caches"/*/Pictures 2>/dev/null)" ] && break
                sleep 0.1
            done
            control hold-requests '{"path": "/files/", "held": true}'
            rm -f "$caches"/*/Pictures/*
            control agent-message '{"content": "Files are slow now"}'
            wait_for_text "$work/photo-size.transcript" '#1 you: [photo] · "The box"' 60 > /dev/null
            control hold-requests '{"path": "/files/", "held": false}'
        ) &
        pids+=($!)
        run_demo photo-size --server "$url"
    elif [ "$case_name" = unrated ]; then
        # The server holds every rating unanswered: one is still on its way when the agent resolves again.
        control hold '{"method": "ConversationFeedback", "held": true}'
        run_demo rating-not-sent --server "$url"
    elif [ "$case_name" = offline ]; then
        # A server that answers but refuses the channel, then one whose hub cannot be opened: each run says which,
        # in the server's words, where a server that is not there says that nothing answers (the "failed" case).
        run_demo unknown-channel --server "$url" --data "$work/unknown-channel" --channel no-such-channel
        # A root with a path of its own: the demo names the status and the address asked, not the channel.
        run_demo wrong-path --server "${url}api/" --data "$work/wrong-path"
        control hub-outage '{"down": true}'
        run_demo hub-down --server "$url" --data "$work/hub-down"
        # A server that takes the token request and never answers it: the screen shows at once, connecting, and the
        # demo says why once the chat knows.
        control hold-requests '{"path": "/api/ChatHub/GetAccessToken", "held": true}'
        run_demo not-answering --server "$url" --data "$work/not-answering"
    else
        # The server refuses texts and uploads during the first run, and takes them again for the second,
        # which sends the failed rows again with their resend buttons.
        control refuse-texts '{"code": "101"}'
        control uploads '{"answer": "refused", "status": 503}'
        run_demo failed-before --server "$url"
        control refuse-texts '{"code": null}'
        control uploads '{"answer": "stored"}'
        # The voice message's upload waits on the server until the demo has said that it runs.
        control hold-requests '{"path": "/api/Chat/UploadFilesNew", "held": true}'
        (wait_for_text "$work/failed-after.transcript" "is being sent already" 60 > /dev/null &&
            control hold-requests '{"path": "/api/Chat/UploadFilesNew", "held": false}') &
        pids+=($!)
        run_demo failed-after --server "$url"
        # Then the server is gone: the third run says it cannot reach it.
        kill "${pids[0]}"
        wait "${pids[0]}" 2>/dev/null || true
        run_demo unreachable --server "$url"
    fi
    ;;
too-long)
    # The server takes hub messages of 4 KiB at most; the widget learns it from the close that names it.
    start_chat_server --port 0 --control --always-open --no-topics --max-hub-message-bytes 4096
    run_demo too-long --server "$url"
    ;;
script)
    # A script's /wait-for that times out ends the script there with status 1: the lines after it are not run.
    expected_status=1 run_demo timed-out --always-open --no-topics --quick-agent
    # A script that is a folder is refused as a missing one is, before the demo starts, saying that it is one.
    for named in files no-such.script; do
        status=0
        "$demo" --script "$cases/$named" --data "$work/data" > "$work/refused.out" 2> "$work/refused.stderr" || status=$?
        echo "===== --script $named (exit $status)"
        cat "$work/refused.out" "$work/refused.stderr"
        said="cannot read the script $cases/$named"
        [ "$named" = files ] && said+=": it is a folder"
        if [ "$status" -ne 2 ] || ! grep -q -x -F "zorvane-demo: $said" "$work/refused.stderr" ||
            [ -s "$work/refused.out" ]; then
            echo "FAIL: --script $named was not refused with status 2 saying: $said"
            exit 1
        fi
    done
    ;;
port)
    # The data folder's port is taken by another chat server when the demo starts again on it.
    run_demo port-before --always-open --no-topics --quick-agent
    start_chat_server --port "$(cat "$work/data/chat-server-port")" --always-open --no-topics
    run_demo port-after --always-open --no-topics --quick-agent
    ;;
unkept-download)
    # A file stands where the widget's folder of downloaded files goes: no download can be kept.
    mkdir -p "$work/data/documents"
    echo "a file where the folder goes" > "$work/data/documents/ChatFiles"
    run_demo "$case_name" --always-open --no-topics --quick-agent
    ;;
restart-inside)
    # The second run's server has the first one's port, which the photo's stored address names.
    run_demo restart-before --always-open --no-topics --quick-agent
    run_demo restart-after --always-open --no-topics --quick-agent
    ;;
lock)
    # The first demo reads its commands from a pipe held open here, so it runs until told to /quit.
    mkfifo "$work/commands"
    "$demo" --data "$work/data" --always-open --no-topics --quick-agent < "$work/commands" > "$work/first.transcript" \
        2> "$work/first.stderr" &
    first=$!
    pids+=("$first")
    exec 5> "$work/commands"
    wait_for_text "$work/first.transcript" "=== Zorvane Support ===" 20
    status=0
    "$demo" --data "$work/data" --always-open --no-topics --quick-agent < /dev/null > "$work/second.out" \
        2> "$work/second.stderr" || status=$?
    echo "===== the second demo (exit $status)"
    cat "$work/second.out" "$work/second.stderr"
    if [ "$status" -ne 1 ] || ! grep -q -F "another demo is using the data folder $work/data" "$work/second.stderr" ||
        ! grep -q -F -- "--data" "$work/second.stderr" || [ -s "$work/second.out" ]; then
        echo "FAIL: the second demo on the folder did not end at once naming --data"
        exit 1
    fi
    echo /quit >&5
    exec 5>&-
    wait_for_end "$first" 20
    if [ "$ended_status" -ne 0 ]; then
        echo "FAIL: the first demo ended with status $ended_status"
        cat "$work/first.transcript" "$work/first.stderr"
        exit 1
    fi
    # The folder is free once the first has ended.
    flock -n "$work/data/demo.lock" true || { echo "FAIL: the data folder is still locked"; exit 1; }
    ;;
interrupt)
    # script(1) gives the demo a terminal, whose keys come from a pipe held open here: Ctrl-C at the prompt with a
    # half-typed line, and while /wait, /wait-for and /record run. Each time the demo ends at once as /quit does:
    # status 0, its data folder free again. The interrupted recording is no message on the next run.
    for typed in 'half-typed' $'/wait 600\n' $'/wait-for "never shown" 600\n' $'/record 60\n'; do
        mkfifo "$work/keys"
        TERM=dumb script -qefc "exec $(printf '%q ' "$demo" --data "$work/data" --always-open --no-topics --quick-agent)" \
            /dev/null < "$work/keys" > "$work/terminal" 2>&1 &
        pids+=($!)
        exec 5> "$work/keys"
        wait_for_text "$work/terminal" "=== Zorvane Support ===" 20
        printf '%s' "$typed" >&5
        wait_for_text "$work/terminal" "${typed%$'\n'}" 10
        case "$typed" in
        /record*) wait_for_text "$work/terminal" "[recording]" 20 ;;
        # Nothing shows that a wait has begun: the line is given a moment to be read.
        /*) sleep 1 ;;
        esac
        printf '\003' >&5
        wait_for_end "${pids[-1]}" 20
        echo "===== the terminal, Ctrl-C after: ${typed%$'\n'} (exit $ended_status)"
        cat -v "$work/terminal"
        if [ "$ended_status" -ne 0 ]; then
            echo "FAIL: Ctrl-C did not end the demo as /quit does (status $ended_status)"
            exit 1
        fi
        flock -n "$work/data/demo.lock" true || { echo "FAIL: the data folder is still locked"; exit 1; }
        exec 5>&-
        rm "$work/keys"
    done
    run_demo interrupted-after --always-open --no-topics --quick-agent
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "PASS: $case_name"
