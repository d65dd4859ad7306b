#!/usr/bin/env bash
# Plays a WAV file through the built LV2 plug-in in a real host: a private JACK server with the
# dummy driver, jalv loading the plug-in by its URI, jack-play feeding it and jack-record taking
# both the plug-in's output and the signal that fed it in one client. audio_compare.py then finds
# the output's delay by cross-correlation and checks the output against the delayed input: once
# with the host's bypass on (exactly the input, delayed by the reported latency) and once
# processing (the signal came through).
#
# Usage: lv2_audio_test.sh LV2_FOLDER PLUGIN_URI [audio_compare.py options for the processed run...]

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_common.sh"

[ $# -ge 2 ] || fail "usage: $0 LV2_FOLDER PLUGIN_URI [compare options]"
lv2Folder=$(cd "$1" 2>/dev/null && pwd) || fail "no LV2 folder at $1 (build the plug-in first)"
uri=$2
shift 2
compareOptions=("$@")

require_tools jackd jalv jack-play jack-record jack_connect jack_lsp jack_transport Xvfb xdotool

# A display of its own for the plug-in, so that nothing it opens reaches another test's X server
# (without DISPLAY, JUCE would connect to ":0.0").
source "$here/x_common.sh"
start_x_server

export LV2_PATH="$lv2Folder"
export JACK_DEFAULT_SERVER="charrel-test-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1

readonly rate=48000
readonly channels=2
readonly signalSeconds=2
readonly recordSeconds=5
readonly pluginClient=charrel-under-test

# Two channels of independent noise after a quarter second of silence, 16-bit.
"$python" - "$workDir/input.wav" "$rate" "$signalSeconds" <<'PY'
import sys, wave
import numpy as np
path, rate, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
frames = int(seconds * rate)
lead = rate // 4
signal = np.zeros((frames, 2))
noise = np.random.default_rng(3342).standard_normal((frames - lead, 2))
signal[lead:] = np.clip(0.25 * noise, -0.99, 0.99)
with wave.open(path, "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes((signal * 32767).astype("<i2").tobytes())
PY

# --sync: each cycle waits for every client to finish (up to the client timeout), so that a loaded
# machine slows the dummy driver down instead of making it skip a client's cycle.
start_process jackdPid jackd jackd --no-realtime --sync -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p 512
wait_for 10 jack_lsp || fail "the JACK server '$JACK_DEFAULT_SERVER' did not come up"

# jalv reads commands from stdin; a FIFO this script holds open keeps it waiting for none.
mkfifo "$workDir/jalv.in"
exec 7<>"$workDir/jalv.in"
start_process jalvPid jalv --stdin "$workDir/jalv.in" jalv -p -x -n "$pluginClient" "$uri"
jalv_ready_or_gone()
{
    process_gone "$jalvPid" || jack_port_exists "$pluginClient:audio_out_$channels"
}
wait_for 15 jalv_ready_or_gone && ! process_gone "$jalvPid" ||
    fail "jalv did not load $uri (no port $pluginClient:audio_out_$channels)"

# The latency jalv passes on to JACK from the plug-in's latency port: with nothing connected yet,
# the only latency an output port can carry is the plug-in's own.
latency=$(jack_lsp -l "$pluginClient:audio_out_1" |
    sed -n 's/.*latency = \[ *\([0-9]*\) *\([0-9]*\) *\].*/\1\n\2/p' | sort -n | tail -n 1)
[ -n "$latency" ] || fail "JACK shows no latency for $pluginClient:audio_out_1"
echo "the plug-in reports a latency of $latency samples"

# Plays the input once through the plug-in into $workDir/<name>.wav: the plug-in's outputs,
# then the signal that fed them.
record_through()
{
    local name=$1 recordPid playPid recorder player
    start_process recordPid "$name-record" jack-record -n $((2 * channels)) -t "$recordSeconds" "$workDir/$name.wav"
    recorder="jack-record-$recordPid"
    # jack-play starts on the transport, so every connection is made before the first sample;
    # its zero-order-hold converter (-c 3) passes the file's samples unchanged at the server's
    # own rate.
    JACK_PLAY_CONNECT_TO="$pluginClient:audio_in_%d" start_process playPid "$name-play" \
        jack-play -t -c 3 "$workDir/input.wav"
    player="jack-play-$playPid"
    wait_for 10 jack_port_exists "$recorder:in_$((2 * channels))" || fail "jack-record did not start"
    wait_for 10 jack_port_exists "$player:out_$channels" || fail "jack-play did not start"
    wait_for 10 jack_connected "$player:out_$channels" "$pluginClient:audio_in_$channels" ||
        fail "jack-play did not connect to the plug-in"

    for ((ch = 1; ch <= channels; ch++)); do
        timeout 10 jack_connect "$pluginClient:audio_out_$ch" "$recorder:in_$ch"
        timeout 10 jack_connect "$player:out_$ch" "$recorder:in_$((channels + ch))"
    done

    printf 'locate 0\nplay\n' | timeout 10 jack_transport >/dev/null
    wait_for $((recordSeconds + 10)) process_gone "$recordPid" || fail "jack-record did not finish"
    wait "$recordPid" || fail "jack-record failed"
    echo stop | timeout 10 jack_transport >/dev/null
    kill -TERM "$playPid" 2>/dev/null || true
    wait_for 5 process_gone "$playPid" || fail "jack-play did not stop"
}

compare()
{
    "$python" "$here/audio_compare.py" "$workDir/$1.wav" --channels "$channels" --source "$workDir/input.wav" "${@:2}"
}

# Bypassed (the "enabled" port, index 8, at 0): the input comes back exactly, delayed by the
# reported latency.
echo "set 8 0" >&7
record_through bypassed
echo "bypassed:"
compare bypassed --expected-delay "$latency" || fail "the bypassed plug-in did not pass its input unchanged"

# Processing at the default settings: the signal comes through, shaped by the circuit; the
# delay is reported. Tighten these limits with the expected response when there is one.
echo "set 8 1" >&7
record_through processed
echo "processed:"
compare processed --min-correlation 0.5 --gain-tolerance 0.9 --max-residual-db 0 "${compareOptions[@]}" ||
    fail "the processed signal did not come through"
echo "PASS: audio through $uri in jalv, bypassed and processed"
