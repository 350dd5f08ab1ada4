#!/usr/bin/env bash
# Ctrl+C in the middle of a piped script: SIGINT, which wine turns into the console's Ctrl+C
# event, to infobot.exe --console and to its winclient.exe, as a terminal sends it to both.
# The bot must still say goodbye in the room, after the last line the room showed, and end
# with code 0. Arguments: the wine-run script and the folder of the programs.
set -u
wine_run=$1 bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
# The room's lines, without the CR of Windows' line breaks.
shown() { tr -d '\r' <"$work/out"; }
fail() {
    echo "FAIL: $*"
    echo "--- the room showed (last lines):"; shown | tail -5
    echo "--- the log:"; cat "$work/err"
    exit 1
}
for _ in $(seq 1 1200); do
    shown | grep -qx "Bob: hello 20" && break
    sleep 0.1
done
shown | grep -qx "Bob: hello 20" || fail "the script did not get going"
bot=$(pgrep -P "$runner")
client=$(ps -eo pid=,pgid=,args= | awk -v g="$runner" '$2 == g && /winclient\.exe/ { print $1 }')
[[ -n $bot && -n $client ]] || fail "no bot ($bot) or client ($client) to stop"
kill -INT $bot $client
wait "$runner"
code=$?
[[ $code -eq 0 ]] || fail "exit code $code"
last=$(shown | tail -1)
[[ $last == "InfoBot: [info bot] - UnLoaded" ]] || fail "the last line is not the goodbye: $last"
shown | grep -qx "Bob: hello 5000" && fail "the stop came after the script's end"
echo "stopped after $(shown | grep -c '^Bob: hello') lines; the goodbye reached the room"
