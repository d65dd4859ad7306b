#!/usr/bin/env bash
# The Standalone started on damaged settings files, in a real window on its own X server: its
# saved "filterState" damaged the ways of the LV2 restore test, or the file itself damaged (cut
# short, ending inside a broken UTF-8 sequence, nested 100 000 deep, 100 000 values, an audio setup
# nested deep, empty). On each the window comes up, the close button quits it cleanly, and the
# state it saves on closing holds the values of the state found in the file, or the defaults when
# there is none; in a sanitizer build, no sanitizer report (an over-read of the file's text, say).
#
# Usage: standalone_damaged_settings.sh STANDALONE FOLDERS_TOOL

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_common.sh"

[ $# -eq 2 ] || fail "usage: $0 STANDALONE FOLDERS_TOOL"
standalone=$1
foldersTool=$2
for program in "$standalone" "$foldersTool"; do
    [ -x "$program" ] || fail "no program at $program (build it first)"
done

require_tools Xvfb xdotool

source "$here/x_common.sh"
start_x_server

# Neither an audio server nor a device: the settings are what is under test.
export JACK_NO_START_SERVER=1
# A sanitizer build reports what it finds and stops the program; the libraries under the window
# keep memory to the end, which is no fault of the file's reading.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

"$foldersTool" "$workDir/damaged" 1 || fail "the tool did not write the damaged settings"
settings="$HOME/.config/Charrel.settings"
mkdir -p "$(dirname "$settings")"

files=0
for damaged in "$workDir"/damaged/settings/*.settings; do
    name=$(basename "$damaged" .settings)
    cp "$damaged" "$settings"
    start_process standalonePid "standalone-$name" "$standalone"

    window=$(find_window "$standalonePid" '^Charrel$') || fail "$name: no Charrel window was mapped within 30 s"
    geometry=$(settled_geometry "$window") || fail "$name: the window kept changing its size for 20 s"
    read -r winX winY winW _ <<<"$geometry"
    # The close button at the right end of the window's title bar: the holder saves the plug-in's
    # state as it quits.
    xdotool mousemove $((winX + winW - 16)) $((winY + 15)) click 1
    wait_for 20 process_gone "$standalonePid" || fail "$name: the Standalone did not quit on its close button"
    wait "$standalonePid" && status=0 || status=$?
    [ "$status" -eq 0 ] || fail "$name: the Standalone exited with status $status"
    ! grep -q -E "AddressSanitizer|runtime error|LeakSanitizer" "$workDir/standalone-$name.log" ||
        fail "$name: the sanitizer reported a fault (log: standalone-$name.log)"

    saved=$("$foldersTool" --saved "$settings") || fail "$name: the settings file it saved holds no whole state"
    expected=$(cat "${damaged%.settings}.expected")
    [ "$saved" = "$expected" ] || fail "$name: came up with Drive, Blend, Page $saved, not $expected"
    echo "$name: Drive, Blend, Page $saved"
    files=$((files + 1))
done

[ "$files" -gt 0 ] || fail "no damaged settings were written"
echo "PASS: the Standalone came up on $files damaged settings files with the state found in each, or its defaults"
