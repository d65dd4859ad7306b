#!/usr/bin/env bash
# The Standalone plug-in in a real window on its own X server (Xvfb, 1920x1080, no window
# manager), used from outside as a user would:
#   1. the window opens and shows the face: the Rare page drawing of the art, scaled to 756 x 756
#      (70 % of the screen's height), is found in a screenshot of the window (face_screens.py);
#   2. a drag upwards with the mouse on the Drive knob, and a click on the painted word "Well";
#   3. the window's own close button: the standalone holder saves the plug-in's state into its
#      settings file as it quits; the state read back from that file holds the raised Drive, the
#      untouched Blend and Page Well.
# The screenshots are kept in ARTEFACT_FOLDER.
#
# Usage: standalone_face.sh STANDALONE ART_FOLDER REFERENCE_TOOL ARTEFACT_FOLDER

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_common.sh"

[ $# -eq 4 ] || fail "usage: $0 STANDALONE ART_FOLDER REFERENCE_TOOL ARTEFACT_FOLDER"
standalone=$1
art=$2
reference=$3
artefacts=$4
[ -x "$standalone" ] || fail "no Standalone program at $standalone (build the plug-in first)"
[ -x "$reference" ] || fail "no reference tool at $reference"

require_tools Xvfb xdotool import convert

source "$here/x_common.sh"
mkdir -p "$artefacts"
rm -f "$artefacts"/standalone-*.png

start_x_server

# Neither an audio server nor a device: the window is what is under test.
export JACK_NO_START_SERVER=1
start_process standalonePid standalone "$standalone"

window=$(find_window "$standalonePid" '^Charrel$') || fail "no Charrel window was mapped within 30 s"
geometry=$(settled_geometry "$window") || fail "the window $window kept changing its size for 20 s"
read -r winX winY winW winH <<<"$geometry"
echo "window $window: ${winW}x${winH} at ($winX, $winY)"

# 1. The face, 756 x 756.
find_face "$window" "$artefacts/standalone-open.png" 756 ||
    fail "the window does not show the face at 756 x 756 (screenshot: $artefacts/standalone-open.png)"
read -r faceX faceY faceSide _ <<<"$faceFound"
echo "the face is drawn at ($faceX, $faceY) in the window, ${faceSide}x${faceSide}"
[ "$faceSide" = 756 ] || fail "the face is ${faceSide} pixels wide, not 756"

# 2. A drag of 100 pixels up on the Drive knob, then a click on "Well".
read -r driveX driveY < <(design_point "$art" knob "$faceSide")
read -r wellX wellY < <(design_point "$art" wellHit "$faceSide")
driveX=$((winX + faceX + driveX))
driveY=$((winY + faceY + driveY))
drag=(mousemove "$driveX" "$driveY" mousedown 1)
for step in $(seq 10 10 100); do
    drag+=(mousemove "$driveX" $((driveY - step)))
done
xdotool "${drag[@]}" mouseup 1
xdotool mousemove $((winX + faceX + wellX)) $((winY + faceY + wellY)) click 1
echo "dragged from ($driveX, $driveY) 100 pixels up; clicked at ($((winX + faceX + wellX)), $((winY + faceY + wellY)))"
wait_for 10 screenshot "$window" "$artefacts/standalone-changed.png" || fail "no screenshot after the clicks"

# 3. The close button at the right end of the window's title bar (26 pixels high, inside a
#    4-pixel border).
xdotool mousemove $((winX + winW - 16)) $((winY + 15)) click 1
wait_for 20 process_gone "$standalonePid" || fail "the Standalone did not quit when its close button was clicked"
wait "$standalonePid" && status=0 || status=$?
[ "$status" -eq 0 ] || fail "the Standalone exited with status $status on closing"

settings=$(find "$HOME" -name 'Charrel.settings' -print -quit)
[ -n "$settings" ] || fail "no Charrel.settings under the test's HOME after quitting"
echo "settings file: ${settings#"$HOME"/}"
state=$("$python" -c '
import sys, xml.etree.ElementTree as tree
for value in tree.parse(sys.argv[1]).getroot().iter("VALUE"):
    if value.get("name") == "filterState":
        print(value.get("val"))
' "$settings")
[ -n "$state" ] || fail "the settings file holds no filterState"
values=$("$reference" values "$state") || fail "the saved filterState is not a plug-in state"
echo "saved state: $(echo "$values" | tr '\n' ' ')"
drive=$(awk '$1 == "drive" { print $2 }' <<<"$values")
blend=$(awk '$1 == "blend" { print $2 }' <<<"$values")
page=$(awk '$1 == "page" { print $2 }' <<<"$values")
awk -v d="$drive" 'BEGIN { exit !(d >= 10 && d <= 100) }' || fail "the drag did not raise Drive (saved: $drive)"
awk -v b="$blend" 'BEGIN { exit !(b == 100) }' || fail "Blend changed to $blend"
awk -v p="$page" 'BEGIN { exit !(p == 2) }' || fail "the click on Well did not select Well (saved page: $page)"

echo "PASS: the Standalone shows the face at 756 x 756; a drag set Drive to $drive, a click on Well page $page; saved on closing"
