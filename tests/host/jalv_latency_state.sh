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

require_tools jackd jalv jack-play jack-record jack_connect jack_lsp jack_transport

export LV2_PATH="$lv2Folder"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1

readonly rate=48000
readonly period=512
readonly channels=2
readonly recordSeconds=4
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
# output channels, then the two input channels) and sets `reportedLatency` from jalv's ports.
reportedLatency=
play_through_jalv()
{
    local name=$1
    shift

    export JACK_DEFAULT_SERVER="charrel-hosts-$$-$RANDOM"
    start_process jackdPid "jackd-$name" jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period"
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

    start_process recordPid "record-$name" jack-record -n $((2 * channels)) -t "$recordSeconds" "$workDir/$name.wav"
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

    echo play | timeout 10 jack_transport >/dev/null
    wait_for $((recordSeconds + 10)) process_gone "$recordPid" || fail "$name: jack-record did not finish"
    wait "$recordPid" || fail "$name: jack-record failed"

    # jalv gives its output ports the plug-in's reported latency (its latency port) on top of what
    # reaches its inputs; jack-play's ports add none.
    reportedLatency=$(jack_lsp -l "$pluginClient:audio_out_1" |
        sed -n 's/.*playback latency = \[ *\([0-9]*\) *\([0-9]*\) *\].*/\1 \2/p' | awk '$1 == $2 { print $1 }')
    [ -n "$reportedLatency" ] || fail "$name: jalv's port shows no single latency"
    ! process_gone "$jalvPid" || fail "$name: jalv stopped while playing"

    stop_started
    exec 7>&-
}

expectedLatency=$("$reference" latency)
echo "latency of the circuits' 2x oversampler design: $expectedLatency samples"

play_through_jalv blend0 -l "$workDir/dry-state"
echo "blend0: jalv reports a plug-in latency of $reportedLatency samples"
[ "$reportedLatency" = "$expectedLatency" ] ||
    fail "blend0: jalv reports $reportedLatency samples of latency, the oversampler has $expectedLatency"
"${signals[@]}" check-dry "$workDir/blend0.wav" --reference-tool "$reference" --latency "$reportedLatency" ||
    fail "blend0: the output is not the latency-matched dry signal"

play_through_jalv blend100
echo "blend100: jalv reports a plug-in latency of $reportedLatency samples"
[ "$reportedLatency" = "$expectedLatency" ] || fail "blend100: jalv reports $reportedLatency samples of latency"
"${signals[@]}" check-arrival "$workDir/blend100.wav" --reference-tool "$reference" --latency "$reportedLatency" ||
    fail "blend100: the processed impulses do not arrive with the reported latency"

play_through_jalv state -l "$workDir/state"
"${signals[@]}" check-render "$workDir/state.wav" --reference-tool "$reference" \
    --drive "$stateDrive" --blend "$stateBlend" --page "$statePage" ||
    fail "state: the output does not follow the loaded state"

# Parameter writes from the host: jalv sends -c values as patch:Set messages, but the console jalv
# passes such messages on only when started with -s (it then loads no UI here, "UI: None").
play_through_jalv writes -s -c charrel_blend=0 -c charrel_drive=50
"${signals[@]}" check-dry "$workDir/writes.wav" --reference-tool "$reference" --latency "$reportedLatency" ||
    fail "writes: Blend 0 sent as a parameter write did not give the latency-matched dry signal"

echo "PASS: latency, dry path, saved state and parameter writes of $uri in jalv"
