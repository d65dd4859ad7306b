#!/usr/bin/env bash
# The VST3 plug-in's editor in a real window of JUCE's own VST3 host (bench/host/Vst3EditorHost,
# Well at Drive 80, nothing playing) on its own X server of 3000 x 2000 pixels, the plug-in's view
# handed the content scale 2, as hosts on HiDPI screens do, then 1. At each scale a screenshot of
# the host's window shows the face at rest on Well filling the whole window, 1680 (then 840)
# pixels square, and not one pixel of it is left black: under the host's scale the editor carries
# a transform, and the window's pixels are painted by the editor alone (the wrapper behind it and
# the window's back buffer are no longer filled first). The screenshots are kept in
# ARTEFACT_FOLDER as vst3-scale-1.png and vst3-scale-2.png.
#
# Usage: vst3_scaled_face.sh HOST BUNDLE ART_FOLDER ARTEFACT_FOLDER

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_common.sh"

[ $# -eq 4 ] || fail "usage: $0 HOST BUNDLE ART_FOLDER ARTEFACT_FOLDER"
host=$1
bundle=$2
art=$3
artefacts=$4
[ -x "$host" ] || fail "no VST3 host program at $host (build the benchmarks first)"
[ -d "$bundle" ] || fail "no VST3 bundle at $bundle (build the plug-in first)"

require_tools Xvfb xdotool import convert

source "$here/x_common.sh"
source "$here/vst3_editor_host.sh"
mkdir -p "$artefacts"
rm -f "$artefacts"/vst3-scale-*.png

start_x_server 3000x2000

# The share of a screenshot's pixels that are black (all three channels 0).
black_share()
{
    "$python" - "$1" <<'EOF'
import subprocess, sys
import numpy as np
data = subprocess.run(["convert", sys.argv[1], "-alpha", "remove", "-depth", "8", "rgb:-"],
                      check=True, capture_output=True).stdout
pixels = np.frombuffer(data, dtype=np.uint8).reshape(-1, 3)
print(f"{float((pixels.max(axis=1) == 0).mean()):.6f}")
EOF
}

for scale in 2 1; do
    start_host "$scale"
    [ -n "$window" ] || fail "the host opened no editor at scale $scale"
    side=$((840 * scale))
    echo "scale $scale: the host's window $window is $windowSize"
    [ "$windowSize" = "${side}x${side}" ] || fail "the window is $windowSize at scale $scale, not ${side}x${side}"

    shot="$artefacts/vst3-scale-$scale.png"
    find_face "$window" "$shot" "$side" Well ||
        fail "the window does not show Well at $side x $side at scale $scale (screenshot: $shot)"
    read -r faceX faceY faceSide _ match <<<"$faceFound"
    [ "$faceX $faceY $faceSide" = "0 0 $side" ] ||
        fail "the face is $faceSide pixels at ($faceX, $faceY) in the window, not the whole window at scale $scale"
    awk -v m="$match" 'BEGIN { exit !(m >= 0.9) }' ||
        fail "only $match of the window's pixels match the Well drawing at scale $scale (screenshot: $shot)"
    black=$(black_share "$shot") || fail "cannot read $shot"
    awk -v b="$black" 'BEGIN { exit !(b == 0) }' ||
        fail "a share $black of the window's pixels is black at scale $scale (screenshot: $shot)"
    echo "scale $scale: the face fills the window, $match of its pixels match the Well drawing, none black"

    stop_host
done

echo "PASS: at content scales 2 and 1 the VST3 editor fills the host's window with the face, no pixel black"
