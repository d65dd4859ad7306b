#!/usr/bin/env bash
# Redraws docs/face/golden-sheet.png, the contact sheet of the face's reference pictures in
# tests/face/golden/, each under its name.
# Needs ImageMagick (montage) and the DejaVu fonts. Take new references first:
#   CHARREL_UPDATE_GOLDEN=1 build/tests/charrel_face_tests --gtest_filter='Faces/FaceGolden*'
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
golden="$root/tests/face/golden"
out="$root/docs/face/golden-sheet.png"
mkdir -p "$(dirname "$out")"

tiles=()
for picture in "$golden"/*-1x.png "$golden"/*-2x.png; do
    tiles+=(-label "$(basename "$picture" .png)" "$picture")
done

# Every tile fitted into 280 pixels: the 1x faces at half size, the 2x close-ups at about their
# design size.
montage -font DejaVu-Sans -background '#1f1d1b' -fill '#e8dcc4' -pointsize 12 "${tiles[@]}" \
    -tile 4x -geometry '280x280>+6+6' -depth 8 "$out"
echo "wrote $out"
