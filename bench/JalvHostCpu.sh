#!/usr/bin/env bash
# What the face costs the host, measured as a user runs it: jalv.gtk3 shows the LV2 plug-in's own
# window on a private X display of 3000 x 2000 pixels at 60 Hz (bench/host_cpu.sh) while
# jack-play plays a programme through it on a private JACK server (dummy driver). The host's GUI
# thread (jalv's main thread, which runs the plug-in's window) is read from /proc over 20 s
# playing and 20 s at rest, at the window's first size and with the window enlarged to twice its
# width and height; the console jalv playing the same programme is the baseline. Each figure is
# printed beside its goal, CPU time beside wall time.
#
#   bench/JalvHostCpu.sh [BUILD_FOLDER]      (default: build)

set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
here="$root/tests/host"
source "$here/host_common.sh"
source "$here/x_common.sh"
source "$root/bench/host_cpu.sh"
require_tools Xorg xprop jackd jalv jalv.gtk3 jack-play jack_lsp xdotool xwininfo sox

export LV2_PATH="$build/Charrel_artefacts/Release/LV2"
export JACK_DEFAULT_SERVER="charrel-cpu-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
readonly counter="$build/bench/WindowDamage"
[ -x "$counter" ] || fail "$counter is not built (cmake --build $build)"
readonly uri=https://tamsel.com/plugins/charrel
readonly rate=48000

start_big_x_server

# A programme with hits, longer than every measurement of one host together.
sox -n -r "$rate" -c 2 -b 16 "$workDir/programme.wav" synth $((measureSeconds * 3 + 20)) pinknoise \
    tremolo 3 60 vol 0.6 >/dev/null 2>&1 || fail "sox could not make the programme"
start_process jackdPid jackd jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p 512
wait_for 10 jack_lsp || fail "the JACK server '$JACK_DEFAULT_SERVER' did not come up"

play_through()
{
    JACK_PLAY_CONNECT_TO="$1:audio_in_%d" start_process playPid play jack-play -c 3 "$workDir/programme.wav"
}

# The console host playing the same: what a host costs without the window.
mkfifo "$workDir/console.in"
exec 6<>"$workDir/console.in"
start_process consolePid console --stdin "$workDir/console.in" jalv -n charrel-console -c charrel_page=2 \
    -c charrel_drive=80 "$uri"
wait_for 20 jack_port_exists charrel-console:audio_in_2 || fail "jalv did not load $uri"
play_through charrel-console
sleep 2
console=$(measure "$consolePid" "$consolePid" "$measureSeconds")
kill "$playPid" 2>/dev/null
kill "$consolePid" 2>/dev/null
wait_for 10 process_gone "$consolePid"
read -r _ consoleProcess _ <<<"$console"

echo "jalv.gtk3 on a 3000 x 2000 screen at 60 Hz, Well at Drive 80, a pink programme with hits:"
report "console jalv playing (no window)" "$console" "the baseline"

mkfifo "$workDir/jalv.in"
exec 7<>"$workDir/jalv.in"
start_process jalvPid jalv --stdin "$workDir/jalv.in" jalv.gtk3 -n charrel-cpu -c charrel_page=2 \
    -c charrel_drive=80 "$uri"
window=$(find_window "$jalvPid" '^Charrel$') || fail "jalv.gtk3 mapped no Charrel window within 30 s"
sleep 2
face_side()
{
    xwininfo -tree -id "$window" | awk '$1 ~ /^0x/ && / [0-9]+x[0-9]+\+/ {
        split($0, parts, " "); for (i in parts) if (parts[i] ~ /^[0-9]+x[0-9]+\+/) { split(parts[i], wh, /[x+]/);
        side = wh[1] < wh[2] ? wh[1] : wh[2]; if (side > best) best = side } } END { print best }'
}
first=$(face_side)

play_through charrel-cpu
sleep 2
playing=$(measure_with_frames "$jalvPid" "$window")
report_with_frames "window at its first size (face ${first} px), playing" "$playing" "<= 8 %" ">= 55"
wait_for $((measureSeconds * 3 + 30)) process_gone "$playPid" >/dev/null 2>&1 || kill "$playPid" 2>/dev/null
# The face comes to rest within a few seconds of the audio stopping.
sleep 8
resting=$(measure "$jalvPid" "$jalvPid" "$measureSeconds")
report "window at its first size, at rest" "$resting" \
    "the process no more than 0.5 % over the console host's $consoleProcess %"

# The window enlarged to twice its width and height, the face with it (1680 px from 840).
read -r _ _ winW winH <<<"$(window_geometry "$window")"
xdotool windowsize "$window" $((winW * 2)) $((winH * 2))
sleep 3
second=$(face_side)
play_through charrel-cpu
sleep 2
playing=$(measure_with_frames "$jalvPid" "$window")
report_with_frames "window enlarged (face ${second} px), playing" "$playing" "<= 20 %" ">= 55"
kill "$playPid" 2>/dev/null
sleep 8
resting=$(measure "$jalvPid" "$jalvPid" "$measureSeconds")
report "window enlarged, at rest" "$resting" \
    "the process no more than 0.5 % over the console host's $consoleProcess %"
