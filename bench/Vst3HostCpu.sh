#!/usr/bin/env bash
# What the face costs a VST3 host that hands the editor a content scale, as hosts on HiDPI screens
# do: the built VST3 in JUCE's own VST3 host (bench/host/Vst3EditorHost.cpp), its editor in a window
# on a private X display of 3000 x 2000 pixels at 60 Hz (bench/host_cpu.sh), the plug-in's view
# given the scale 2 (face 1680 px), then 1 (840 px), Well at Drive 80 and a pink programme with
# hits played through it in real time.
# Over 20 s playing and 20 s at rest: the host's message thread (its main thread, which runs the
# plug-in's window and timers) from /proc, and the frames a second the window shows, counted as X
# damage events on the plug-in's own window (bench/host/WindowDamage.cpp). The same host playing
# with no editor is the baseline. Each figure is printed beside its goal, CPU time beside wall time.
#
#   bench/Vst3HostCpu.sh [BUILD_FOLDER]      (default: build)

set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
here="$root/tests/host"
source "$here/host_common.sh"
source "$root/bench/host_cpu.sh"
source "$here/vst3_editor_host.sh"
require_tools Xorg xprop

readonly host="$build/bench/Vst3EditorHost"
readonly counter="$build/bench/WindowDamage"
readonly bundle="$build/Charrel_artefacts/Release/VST3/Charrel.vst3"
for built in "$host" "$counter"; do
    [ -x "$built" ] || fail "$built is not built (cmake --build $build)"
done
[ -d "$bundle" ] || fail "no VST3 bundle at $bundle"

start_big_x_server

# The host's message thread and the frames its window shows ("-" with no editor), then the lines
# for label $1 of those figures $2 beside the goals $3 (CPU) and $4 (frames, if any).
measure_host() { measure_with_frames "$hostPid" "$window"; }
report_host() { report_with_frames "$1" "$2" "$3" "${4:-}" "message thread"; }

echo "The VST3 in JUCE's own VST3 host on a 3000 x 2000 screen at 60 Hz, Well at Drive 80, a pink programme with hits:"
start_host none
echo play >&"$hostInput"
sleep 2
baseline=$(measure_host)
read -r _ baselineProcess _ <<<"$baseline"
report_host "no editor, playing" "$baseline" "the baseline"
stop_host

for scale in 2 1; do
    start_host "$scale"
    sleep 3
    side=${windowSize%%x*}
    echo play >&"$hostInput"
    sleep 2
    playing=$(measure_host)
    if [ "$scale" = 2 ]; then
        report_host "content scale 2 (face $side px), playing" "$playing" "<= 20 %" ">= 55"
    else
        report_host "content scale 1 (face $side px), playing" "$playing" "<= 8 %" ">= 55"
    fi
    echo stop >&"$hostInput"
    # The face comes to rest within a few seconds of the audio stopping.
    sleep 8
    resting=$(measure_host)
    report_host "content scale $scale, at rest" "$resting" \
        "the process no more than 0.5 % over the baseline's $baselineProcess %"
    stop_host
done
