#!/usr/bin/env bash
# jalv (which restores a session through lilv) started with `jalv -l` on session folders whose
# state.ttl holds the plug-in's state damaged the ways of the LV2 restore test (flipped, cut short,
# empty, a damaged length, wrong types and keys, text that is no UTF-8, hostile numbers, damaged
# XML, deep nesting, 100 000 elements): on each the plug-in comes up, keeps running, and jalv
# quits cleanly when asked, on one private JACK server (dummy driver).
#
# Usage: jalv_damaged_sessions.sh LV2_FOLDER PLUGIN_URI FOLDERS_TOOL

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_common.sh"

[ $# -eq 3 ] || fail "usage: $0 LV2_FOLDER PLUGIN_URI FOLDERS_TOOL"
lv2Folder=$(cd "$1" 2>/dev/null && pwd) || fail "no LV2 folder at $1 (build the plug-in first)"
uri=$2
foldersTool=$3
[ -x "$foldersTool" ] || fail "no tool at $foldersTool"

require_tools jackd jalv jack_lsp Xvfb xdotool

# JUCE inside the plug-in opens a display even in a console host (":0.0" when none is set): it gets
# one of its own, which lives as long as the test.
source "$here/x_common.sh"
start_x_server

export LV2_PATH="$lv2Folder"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
export JACK_DEFAULT_SERVER="charrel-damaged-$$-$RANDOM"

"$foldersTool" "$workDir/damaged" 1 || fail "the tool did not write the damaged sessions"

start_process jackdPid jackd jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512
wait_for 10 jack_lsp || fail "the JACK server '$JACK_DEFAULT_SERVER' did not come up"

# How long the plug-in must keep running after it came up on a session.
readonly runSeconds=1

sessions=0
for session in "$workDir"/damaged/sessions/*/; do
    name=$(basename "$session")
    client="charrel-$name"
    # jalv reads commands from stdin; a FIFO held open by this script keeps it waiting for none.
    rm -f "$workDir/jalv.in"
    mkfifo "$workDir/jalv.in"
    exec 7<>"$workDir/jalv.in"
    start_process jalvPid "jalv-$name" --stdin "$workDir/jalv.in" jalv -x -n "$client" -l "$session" "$uri"
    up_or_gone()
    {
        process_gone "$jalvPid" || jack_port_exists "$client:audio_out_2"
    }
    wait_for 20 up_or_gone || fail "$name: jalv did not come up within 20 s"
    process_gone "$jalvPid" && fail "$name: jalv stopped while loading the session"
    sleep "$runSeconds"
    process_gone "$jalvPid" && fail "$name: jalv stopped after loading the session"

    kill -TERM "$jalvPid"
    wait_for 10 process_gone "$jalvPid" || fail "$name: jalv did not quit when asked"
    wait "$jalvPid" && status=0 || status=$?
    [ "$status" -eq 0 ] || fail "$name: jalv exited with status $status"
    exec 7>&-
    echo "$name: up and running, quit cleanly"
    sessions=$((sessions + 1))
done

[ "$sessions" -gt 0 ] || fail "no damaged sessions were written"
echo "PASS: jalv ran $uri on $sessions damaged sessions and quit cleanly on each"
