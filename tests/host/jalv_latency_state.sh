#!/usr/bin/env bash
# The built LV2 plug-in processing audio in jalv on a private JACK server (dummy driver, 48 kHz,
# 512-sample periods): impulses and a tone played by jack-play, the plug-in's output and its input
# taken by one jack-record client. Four runs, each on a fresh server:
#   blend0    a saved state with Blend 0 and Drive 50, loaded with `jalv -l`: the output is the
#             input through the 2x up/down filters alone, sample for sample, and each impulse
#             arrives the latency later that the plug-in reports (jalv shows it as the latency
#             of its JACK ports); that latency is the oversampler design's
#   blend100  the defaults (Blend 100, Drive 0, Rare): the processed impulses arrive with the
#             latency-matched dry ones
#   state     a saved state with Drive 60, Blend 35 and Page Well: the output is the plug-in's
#             own offline render at those values, and not the render with any one of them changed
#   writes    Blend 0 and Drive 50 sent by the host as parameter writes (patch:Set): the dry signal
# An impulse "arrives" at the centre of the response it causes (its first moment, the filters'
# delay at low frequencies); the 2x filters' largest sample comes one sample after that.
# The offline references come from charrel_host_reference; host_signals.py compares.
# CHARREL_KEEP_HOST_FILES=1 keeps the temporary folder (recordings, logs) for a look.
#
# Usage: jalv_latency_state.sh LV2_FOLDER PLUGIN_URI REFERENCE_TOOL

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_common.sh"

[ $# -eq 3 ] || fail "usage: $0 LV2_FOLDER PLUGIN_URI REFERENCE_TOOL"
lv2Folder=$(cd "$1" 2>/dev/null && pwd) || fail "no LV2 folder at $1 (build the plug-in first)"
uri=$2
reference=$3
[ -x "$reference" ] || fail "no reference tool at $reference"

require_tools jackd jalv jack-play jack-record jack_connect jack_lsp jack_transport Xvfb xdotool

# A display of its own for the plug-in, so that nothing it opens reaches another test's X server
# (without DISPLAY, JUCE would connect to ":0.0").
source "$here/x_common.sh"
start_x_server

export LV2_PATH="$lv2Folder"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1

readonly rate=48000
readonly period=512
readonly channels=2
readonly playedFrames=$((3 * rate))               # the length of input.wav
readonly recordedFrameBytes=$((2 * channels * 4)) # 32-bit float samples
readonly pluginClient=charrel-under-test
[ -z "${CHARREL_KEEP_HOST_FILES:-}" ] || keepWorkDir=1
signals=("$python" "$here/host_signals.py")

"${signals[@]}" impulses "$workDir/input.wav"

# The state under test: values that differ from the defaults in all three parameters.
readonly stateDrive=60 stateBlend=35 statePage=2

# Writes a state folder as jalv saves one (jalv -l reads its state.ttl): the plug-in's saved state
# with the given Drive, Blend and Page, under the property JUCE's LV2 wrapper keeps it in.
write_state()
{
    local folder=$1 drive=$2 blend=$3 page=$4
    mkdir -p "$folder"
    cat >"$folder/manifest.ttl" <<EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .

<state.ttl>
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	rdfs:seeAlso <state.ttl> .
EOF
    cat >"$folder/state.ttl" <<EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	state:state [
		<$uri:StateString> "$("$reference" state "$drive" "$blend" "$page")"
	] .
EOF
}

write_state "$workDir/dry-state" 50 0 0
write_state "$workDir/state" "$stateDrive" "$stateBlend" "$statePage"

# Plays input.wav through jalv (started with the given options) into $workDir/NAME.wav (the two
# output channels, then the two input channels), sets `reportedLatency` from jalv's ports and
# `missedCycles` to the number of cycles the JACK server missed while the file played.
missedCycles=0
reportedLatency=
play_through_jalv()
{
    local name=$1
    shift

    export JACK_DEFAULT_SERVER="charrel-hosts-$$-$RANDOM"
    # --sync: each cycle waits for every client to finish (up to the client timeout), so that a
    # loaded machine slows the dummy driver down instead of making it skip a client's cycle.
    start_process jackdPid "jackd-$name" jackd --no-realtime --sync -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period"
    wait_for 10 jack_lsp || fail "$name: the JACK server '$JACK_DEFAULT_SERVER' did not come up"

    # jalv reads commands from stdin; a FIFO held open by this script keeps it waiting for none.
    rm -f "$workDir/jalv.in"
    mkfifo "$workDir/jalv.in"
    exec 7<>"$workDir/jalv.in"
    start_process jalvPid "jalv-$name" --stdin "$workDir/jalv.in" jalv -x -n "$pluginClient" "$@" "$uri"
    jalv_ready_or_gone()
    {
        process_gone "$jalvPid" || jack_port_exists "$pluginClient:audio_out_$channels"
    }
    wait_for 15 jalv_ready_or_gone && ! process_gone "$jalvPid" ||
        fail "$name: jalv did not load $uri (no port $pluginClient:audio_out_$channels)"

    # The recording runs until the transport has played the whole file (record_while_playing).
    start_process recordPid "record-$name" jack-record -n $((2 * channels)) "$workDir/$name.wav"
    local recorder="jack-record-$recordPid"
    # jack-play waits for the transport, so every connection is made before the first sample; its
    # zero-order-hold converter (-c 3) passes the file's samples unchanged at the server's rate.
    JACK_PLAY_CONNECT_TO="$pluginClient:audio_in_%d" start_process playPid "play-$name" jack-play -t -c 3 "$workDir/input.wav"
    local player="jack-play-$playPid"
    wait_for 10 jack_port_exists "$recorder:in_$((2 * channels))" || fail "$name: jack-record did not start"
    wait_for 10 jack_port_exists "$player:out_$channels" || fail "$name: jack-play did not start"
    wait_for 10 jack_connected "$player:out_$channels" "$pluginClient:audio_in_$channels" ||
        fail "$name: jack-play did not connect to the plug-in"
    for ((ch = 1; ch <= channels; ch++)); do
        timeout 10 jack_connect "$pluginClient:audio_out_$ch" "$recorder:in_$ch"
        timeout 10 jack_connect "$player:out_$ch" "$recorder:in_$((channels + ch))"
    done

    local xrunsBefore
    xrunsBefore=$(grep -c "XRun" "$workDir/jackd-$name.log" || true)
    record_while_playing "$workDir/$name.wav" "$recordPid" "$playedFrames" "$recordedFrameBytes" 'play\n'
    missedCycles=$(($(grep -c "XRun" "$workDir/jackd-$name.log" || true) - xrunsBefore))

    # jalv gives its output ports the plug-in's reported latency (its latency port) on top of what
    # reaches its inputs; jack-play's ports add none.
    reportedLatency=$(jack_lsp -l "$pluginClient:audio_out_1" |
        sed -n 's/.*playback latency = \[ *\([0-9]*\) *\([0-9]*\) *\].*/\1 \2/p' | awk '$1 == $2 { print $1 }')
    [ -n "$reportedLatency" ] || fail "$name: jalv's port shows no single latency"
    ! process_gone "$jalvPid" || fail "$name: jalv stopped while playing"

    stop_started
    exec 7>&-
}

# Plays through jalv (`play_through_jalv NAME OPTIONS...`) and runs the check that follows `--`
# on the recording. On a loaded machine the dummy driver may run a cycle without a client that did
# not finish in time (jackd logs an XRun), and such a recording need not be sample-exact against
# the offline references: a check that fails on one is played again, up to cleanRunAttempts runs.
readonly cleanRunAttempts=5
play_and_check()
{
    local name=$1 options=() attempt
    shift
    while [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    shift
    for ((attempt = 1; attempt <= cleanRunAttempts; attempt++)); do
        play_through_jalv "$name" "${options[@]}"
        "$@" && return 0
        [ "$missedCycles" -gt 0 ] || fail "$name: $failure"
        echo "$name: the check failed on a run in which the JACK server missed $missedCycles cycles (XRun);" \
            "playing again ($attempt of $cleanRunAttempts)"
    done
    fail "$name: $failure, in $cleanRunAttempts runs that all missed JACK cycles (XRun)"
}

# The checks: each sets `failure` and returns 1 when the recording is not what it should be.
failure=
latency_reported()
{
    echo "$1: jalv reports a plug-in latency of $reportedLatency samples"
    [ "$reportedLatency" = "$expectedLatency" ] && return 0
    failure="jalv reports $reportedLatency samples of latency, the oversampler has $expectedLatency"
    return 1
}
dry_signal()
{
    "${signals[@]}" check-dry "$workDir/$1.wav" --reference-tool "$reference" --latency "$reportedLatency" && return 0
    failure=$2
    return 1
}
blend0_check() { latency_reported blend0 && dry_signal blend0 "the output is not the latency-matched dry signal"; }
blend100_check()
{
    latency_reported blend100 || return 1
    "${signals[@]}" check-arrival "$workDir/blend100.wav" --reference-tool "$reference" --latency "$reportedLatency" &&
        return 0
    failure="the processed impulses do not arrive with the reported latency"
    return 1
}
state_check()
{
    "${signals[@]}" check-render "$workDir/state.wav" --reference-tool "$reference" \
        --drive "$stateDrive" --blend "$stateBlend" --page "$statePage" && return 0
    failure="the output does not follow the loaded state"
    return 1
}
writes_check() { dry_signal writes "Blend 0 sent as a parameter write did not give the latency-matched dry signal"; }

expectedLatency=$("$reference" latency)
echo "latency of the circuits' 2x oversampler design: $expectedLatency samples"

play_and_check blend0 -l "$workDir/dry-state" -- blend0_check
play_and_check blend100 -- blend100_check
play_and_check state -l "$workDir/state" -- state_check
# Parameter writes from the host: jalv sends -c values as patch:Set messages, but the console jalv
# passes such messages on only when started with -s (it then loads no UI here, "UI: None").
play_and_check writes -s -c charrel_blend=0 -c charrel_drive=50 -- writes_check

echo "PASS: latency, dry path, saved state and parameter writes of $uri in jalv"
