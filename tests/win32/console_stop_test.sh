#!/usr/bin/env bash
# Ctrl+C in the middle of a session: SIGINT, which wine turns into the console's Ctrl+C event,
# to infobot.exe and to its winclient.exe, as a terminal sends it to both. The bot must still
# say goodbye in the room, after the last line the room showed, and end with code 0. In the
# console the stop comes in the middle of a piped script; in window mode, where the client
# shares the program's console and reads the person's lines from it, once the bot is in the
# room. Arguments: the wine-run script and the folder of the programs.
set -u
wine_run=$1 bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"; [[ -n ${writer:-} ]] && kill "$writer" 2>/dev/null' EXIT
# The room's lines, without the CR of Windows' line breaks.
shown() { tr -d '\r' <"$work/out"; }
fail() {
    echo "FAIL ($mode): $*"
    echo "--- the room showed (last lines):"; shown | tail -5
    echo "--- the log:"; cat "$work/err"
    exit 1
}
# Waits until the room has shown the line $1.
wait_for() {
    for _ in $(seq 1 1200); do
        shown | grep -Fqx "$1" && return 0
        sleep 0.1
    done
    fail "the room never showed: $1"
}
# Sends SIGINT to the bot started by $runner and to its client, and checks the ending.
stop_and_check() {
    local bot client code last
    bot=$(pgrep -P "$runner")
    client=$(ps -eo pid=,pgid=,args= | awk -v g="$runner" '$2 == g && /winclient\.exe/ { print $1 }')
    [[ -n $bot && -n $client ]] || fail "no bot ($bot) or client ($client) to stop"
    kill -INT $bot $client
    wait "$runner"
    code=$?
    [[ $code -eq 0 ]] || fail "exit code $code"
    last=$(shown | tail -1)
    [[ $last == "InfoBot: [info bot] - UnLoaded" ]] || fail "the last line is not the goodbye: $last"
}

mode=console
{
    echo "/enter Bob"
    echo "/as Bob"
    for i in $(seq 1 5000); do echo "hello $i"; done
    echo "/quit"
} >"$work/script"
# A session of its own, so that the client is told apart from any other.
setsid "$wine_run" "$bin/infobot.exe" --console --pace 0 --data-dir "Z:$work/data" \
    <"$work/script" >"$work/out" 2>"$work/err" &
runner=$!
wait_for "Bob: hello 20"
stop_and_check
shown | grep -qx "Bob: hello 5000" && fail "the stop came after the script's end"
echo "console: stopped after $(shown | grep -c '^Bob: hello') lines; the goodbye reached the room"

mode=window
rm -rf "$work/data"
mkfifo "$work/typed"
setsid "$wine_run" "$bin/infobot.exe" --pace 0 --data-dir "Z:$work/data" \
    <"$work/typed" >"$work/out" 2>"$work/err" &
runner=$!
# The person at the console: a line, then nothing more until the end.
{ echo "/enter Bob"; exec sleep 600; } >"$work/typed" 2>/dev/null &
writer=$!
wait_for "InfoBot: [info bot] - Loaded"
wait_for "OnlineHost: Bob has entered the room."
stop_and_check
echo "window: the goodbye reached the room"
