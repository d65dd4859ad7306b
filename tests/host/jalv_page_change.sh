#!/usr/bin/env bash
# A page change while audio plays, as a user sees it in jalv.gtk3: the LV2 plug-in's own window on
# a private X display, a programme played through it with jack-play on a private JACK server
# (dummy driver), Drive at 80 so that the face shakes. Each page word is clicked in turn (Rare,
# Medium, Well, twice, from Well); around each click the window's pixels are read every few milliseconds
# (charrel_window_frames) and every frame is checked to show the old page, the new page or the two
# mixed through the dissolve's mask, never pieces of one page outside the mask over the other
# (face_page_change.py). The frames of a torn change stay in the artefact folder.
#
# Usage: jalv_page_change.sh LV2_FOLDER PLUGIN_URI ART_FOLDER WINDOW_FRAMES_TOOL ARTEFACT_FOLDER

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_common.sh"

[ $# -ge 5 ] || fail "usage: $0 LV2_FOLDER PLUGIN_URI ART_FOLDER WINDOW_FRAMES_TOOL ARTEFACT_FOLDER"
lv2Folder=$(cd "$1" 2>/dev/null && pwd) || fail "no LV2 folder at $1 (build the plug-in first)"
uri=$2
art=$3
frameTool=$4
artefacts=$5

require_tools Xvfb jackd jalv.gtk3 jack-play jack_lsp xdotool xwininfo sox
[ -x "$frameTool" ] || fail "no window frame tool at $frameTool"
source "$here/x_common.sh"

export LV2_PATH="$lv2Folder"
export JACK_DEFAULT_SERVER="charrel-pages-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1

readonly rate=48000
readonly programmeSeconds=60
readonly pluginClient=charrel-pages
readonly faceSide=756
# Frames read around each click: about 5 ms apart, the click after the first 40.
readonly frames=200
readonly clickFrame=40

rm -rf "$artefacts"
mkdir -p "$artefacts"

start_x_server
sox -n -r "$rate" -c 2 -b 16 "$workDir/programme.wav" synth "$programmeSeconds" pinknoise \
    tremolo 3 60 vol 0.6 >/dev/null 2>&1 || fail "sox could not make the programme"
start_process jackdPid jackd jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p 512
wait_for 10 jack_lsp || fail "the JACK server '$JACK_DEFAULT_SERVER' did not come up"

mkfifo "$workDir/jalv.in"
exec 7<>"$workDir/jalv.in"
start_process jalvPid jalv --stdin "$workDir/jalv.in" \
    jalv.gtk3 -n "$pluginClient" -c charrel_page=2 -c charrel_drive=80 "$uri"
window=$(find_window "$jalvPid" '^Charrel$') || fail "jalv.gtk3 mapped no Charrel window within 30 s"
settled_geometry "$window" >/dev/null || fail "the window $window kept changing its size for 20 s"
embedded=$(xwininfo -tree -id "$window" | awk '$1 ~ /^0x/ && / 756x756\+/ { id = $1 } END { print id }')
[ -n "$embedded" ] || fail "no ${faceSide}x${faceSide} window inside jalv's window: $(xwininfo -tree -id "$window")"
echo "the plug-in's window: $embedded"

JACK_PLAY_CONNECT_TO="$pluginClient:audio_in_%d" start_process playPid play jack-play -c 3 "$workDir/programme.wav"
# The levels come up and the face shakes before the first click.
sleep 2

torn=0
clicks=0
for word in rare medium well rare medium well; do
    process_gone "$playPid" && fail "the programme ended before the click on $word"
    read -r clickX clickY <<<"$(design_point "$art" "${word}Hit" "$faceSide")"
    # A click that the toolkit let go by (the page never changes in the frames) is given again.
    for attempt in 1 2 3; do
        "$frameTool" "$embedded" "$frames" "$clickFrame" "$clickX" "$clickY" "$artefacts/$((++clicks))-$word" ||
            fail "the window's frames around the click on $word could not be read"
        echo "click on $word at ($clickX, $clickY), attempt $attempt:"
        status=0
        "$python" "$here/face_page_change.py" "$artefacts/$clicks-$word" "$art" || status=$?
        [ "$status" -eq 2 ] || break
    done
    case $status in
        # A click's frames take about 340 MB: only those of a torn change are kept.
        0) rm -f "$artefacts/$clicks-$word.rgb" ;;
        1) torn=$((torn + 1)) ;;
        *) fail "the frames around the click on $word do not show the change of page" ;;
    esac
    sleep 1
done

! process_gone "$jalvPid" || fail "jalv stopped"
[ "$torn" -eq 0 ] || fail "$torn page changes showed a torn frame (frames in $artefacts)"
echo "PASS: every frame around the six page changes shows one page, or both through the mask"
