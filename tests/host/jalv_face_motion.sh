#!/usr/bin/env bash
# The face moves while audio plays and comes to rest after it stops, as a user sees it: jalv.gtk3
# shows the LV2 plug-in's own window on a private X display while jack-play plays a programme
# through it on a private JACK server with the dummy driver. Screenshots of the plug-in's window
# taken while it plays must differ from one to the next; once the audio has stopped and the face
# has had its settle time, on Well, they must be identical. The screenshots are kept in the
# artefact folder.
#
# Usage: jalv_face_motion.sh LV2_FOLDER PLUGIN_URI ARTEFACT_FOLDER

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_common.sh"

[ $# -ge 3 ] || fail "usage: $0 LV2_FOLDER PLUGIN_URI ARTEFACT_FOLDER"
lv2Folder=$(cd "$1" 2>/dev/null && pwd) || fail "no LV2 folder at $1 (build the plug-in first)"
uri=$2
artefacts=$3

require_tools Xvfb jackd jalv.gtk3 jack-play jack_lsp xdotool xwininfo import compare sox

export LV2_PATH="$lv2Folder"
export JACK_DEFAULT_SERVER="charrel-face-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1

readonly rate=48000
readonly programmeSeconds=12
readonly pluginClient=charrel-face
# Screenshots while playing, and the gap between them.
readonly playingShots=5
readonly playingGap=0.3
# After the audio stops: the slow level falls to nothing within about 1.5 s, the smoke within 3 s
# more, the last particles end their lives; then the face rests.
readonly settleSeconds=8
readonly restingShots=3
readonly restingGap=1

rm -rf "$artefacts"
mkdir -p "$artefacts"

# A private X display: no other test's window can cover the plug-in's.
exec 8<> "$workDir/display"
start_process xvfbPid xvfb Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp
display_known() { [ -s "$workDir/display" ]; }
wait_for 15 display_known || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$workDir/display")"

# A programme: pink noise with a pulse of loud hits, at a steady level for the whole file.
sox -n -r "$rate" -c 2 -b 16 "$workDir/programme.wav" synth "$programmeSeconds" pinknoise \
    tremolo 3 60 vol 0.6 >/dev/null 2>&1 || fail "sox could not make the programme"

start_process jackdPid jackd jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p 512
wait_for 10 jack_lsp || fail "the JACK server '$JACK_DEFAULT_SERVER' did not come up"

# jalv reads commands from stdin; a FIFO this script holds open keeps it waiting for none. The face
# opens on Well with Drive at 80.
mkfifo "$workDir/jalv.in"
exec 7<>"$workDir/jalv.in"
start_process jalvPid jalv --stdin "$workDir/jalv.in" \
    jalv.gtk3 -n "$pluginClient" -c charrel_page=2 -c charrel_drive=80 "$uri"
jalv_ready_or_gone()
{
    process_gone "$jalvPid" || jack_port_exists "$pluginClient:audio_in_2"
}
wait_for 20 jalv_ready_or_gone && ! process_gone "$jalvPid" || fail "jalv.gtk3 did not load $uri"

# The plug-in's window: the largest mapped window jalv.gtk3 owns.
plugin_window()
{
    local id best="" bestArea=0 width height
    for id in $(xdotool search --onlyvisible --pid "$jalvPid" 2>/dev/null); do
        width=$(xwininfo -id "$id" | awk '/Width:/ { print $2 }')
        height=$(xwininfo -id "$id" | awk '/Height:/ { print $2 }')
        if [ $((width * height)) -gt "$bestArea" ]; then
            best=$id
            bestArea=$((width * height))
        fi
    done
    [ -n "$best" ] && [ "$bestArea" -ge $((300 * 300)) ] && echo "$best"
}
wait_for 20 plugin_window || fail "jalv.gtk3 shows no plug-in window"
# The window's first paints, with its first ticks, come in before the first screenshot.
sleep 2
window=$(plugin_window)
echo "plug-in window $window: $(xwininfo -id "$window" | awk '/Width:|Height:/ { printf "%s ", $2 }')"

shoot()
{
    import -window "$window" "$artefacts/$1.png" || fail "no screenshot of the plug-in window"
}

# Number of pixels that differ between two screenshots.
pixels_apart()
{
    # compare exits with 1 when the pictures differ; the count it prints is what matters.
    { compare -metric AE "$artefacts/$1.png" "$artefacts/$2.png" null: 2>&1 >/dev/null || true; } |
        awk '{ print int($1) }'
}

shoot before
JACK_PLAY_CONNECT_TO="$pluginClient:audio_in_%d" start_process playPid play jack-play -c 3 "$workDir/programme.wav"
sleep 1
for ((i = 1; i <= playingShots; i++)); do
    shoot "playing-$i"
    sleep "$playingGap"
done
if process_gone "$playPid"; then
    fail "the programme ended before the screenshots while playing were taken"
fi

moving=0
for ((i = 2; i <= playingShots; i++)); do
    apart=$(pixels_apart "playing-$((i - 1))" "playing-$i")
    echo "playing: screenshots $((i - 1)) and $i differ in $apart pixels"
    if [ "$apart" -gt 0 ]; then
        moving=$((moving + 1))
    fi
done
# One pair may fall between two repaints on a loaded machine; the others must show movement.
[ "$moving" -ge $((playingShots - 2)) ] || fail "the face did not move while audio played"

wait_for $((programmeSeconds + 10)) process_gone "$playPid" || fail "jack-play did not finish"
echo "the programme has ended; waiting ${settleSeconds} s for the face to settle"
sleep "$settleSeconds"
for ((i = 1; i <= restingShots; i++)); do
    shoot "resting-$i"
    if [ "$i" -lt "$restingShots" ]; then
        sleep "$restingGap"
    fi
done
for ((i = 2; i <= restingShots; i++)); do
    apart=$(pixels_apart "resting-$((i - 1))" "resting-$i")
    echo "at rest: screenshots $((i - 1)) and $i differ in $apart pixels"
    [ "$apart" -eq 0 ] || fail "the face on Well did not come to rest after the audio stopped"
done

echo "PASS: the face moves while the programme plays and rests afterwards (screenshots in $artefacts)"
