#!/usr/bin/env bash
# The LV2 plug-in's own window inside jalv.gtk3: jalv runs on a private JACK server (dummy driver)
# and its own X server (Xvfb, 1920x1080); suil embeds the plug-in's X11 UI in jalv's GTK window.
# Checked from outside: jalv chose the plug-in's UI, the plug-in's X window sits in jalv's window,
# and a screenshot of jalv's window shows the face (the Rare page drawing at 756 x 756, found by
# face_screens.py). The screenshot is kept in ARTEFACT_FOLDER as jalv-face.png.
#
# Usage: jalv_face.sh LV2_FOLDER PLUGIN_URI ART_FOLDER ARTEFACT_FOLDER

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_common.sh"

[ $# -eq 4 ] || fail "usage: $0 LV2_FOLDER PLUGIN_URI ART_FOLDER ARTEFACT_FOLDER"
lv2Folder=$(cd "$1" 2>/dev/null && pwd) || fail "no LV2 folder at $1 (build the plug-in first)"
uri=$2
art=$3
artefacts=$4

require_tools jackd jack_lsp jalv.gtk3 Xvfb xdotool xwininfo import convert
suilModule=$(find /usr/lib -path '*suil-0/libsuil_x11_in_gtk3.so' -print -quit 2>/dev/null)
if [ -z "$suilModule" ]; then
    [ -n "${CI:-}" ] && fail "suil's x11-in-gtk3 module is missing in CI (libsuil-0-0; ./setup.sh installs it)"
    echo "SKIP: suil's x11-in-gtk3 module is missing (libsuil-0-0)"
    exit "$skipStatus"
fi

source "$here/x_common.sh"
mkdir -p "$artefacts"
rm -f "$artefacts/jalv-face.png"

export LV2_PATH="$lv2Folder"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
export JACK_DEFAULT_SERVER="charrel-face-$$-$RANDOM"

start_x_server
start_process jackdPid jackd jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512
wait_for 10 jack_lsp || fail "the JACK server '$JACK_DEFAULT_SERVER' did not come up"

start_process jalvPid jalv jalv.gtk3 --jack-name charrel-face "$uri"
window=$(find_window "$jalvPid" '^Charrel$') || fail "jalv.gtk3 mapped no Charrel window within 30 s"
geometry=$(settled_geometry "$window") || fail "the window $window kept changing its size for 20 s"
read -r winX winY winW winH <<<"$geometry"
echo "jalv's window $window: ${winW}x${winH} at ($winX, $winY)"

ui=$(sed -n 's/^UI: *//p' "$workDir/jalv.log" | head -n 1)
echo "jalv's UI: $ui"
[ "$ui" = "$uri:UI" ] || fail "jalv did not load the plug-in's own UI (it says: ${ui:-nothing})"

# The plug-in's X window, nested in the GTK socket that suil made inside jalv's window.
embedded=$(xwininfo -tree -id "$window" | awk '$1 ~ /^0x/ && / 756x756\+/ { id = $1 } END { print id }')
[ -n "$embedded" ] || fail "no 756x756 window inside jalv's window: $(xwininfo -tree -id "$window")"
echo "the plug-in's window inside it: $embedded, 756x756"

find_face "$window" "$artefacts/jalv-face.png" 756 ||
    fail "jalv's window does not show the face (screenshot: $artefacts/jalv-face.png)"
read -r faceX faceY faceSide _ <<<"$faceFound"
echo "the face is drawn at ($faceX, $faceY) in jalv's window, ${faceSide}x${faceSide}"

! process_gone "$jalvPid" || fail "jalv stopped"
echo "PASS: jalv.gtk3 shows the plug-in's own window with the face"
