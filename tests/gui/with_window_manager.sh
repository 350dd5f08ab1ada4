#!/bin/sh
# with_window_manager.sh WM COMMAND... - runs COMMAND on the current X display with the
# window manager WM running beside it (as a person's desktop has one), then stops WM.
wm=$1
shift
"$wm" >/dev/null 2>&1 &
wm_pid=$!
# The manager takes the screen within a moment; windows mapped before it are framed late.
sleep 1
"$@"
code=$?
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
exit $code
