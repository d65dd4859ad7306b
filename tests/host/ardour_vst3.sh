#!/usr/bin/env bash
# The built VST3 plug-in in Ardour: Ardour's headless Lua session tool on a private JACK server
# (dummy driver, 48 kHz, 512-sample periods) runs ardour_vst3.lua, which checks the plug-in's
# parameters and bypass, the latency it reports (the oversampler design's), that Drive moves
# change the metered output, and that a saved session, loaded by a second Ardour process,
# restores the parameters. Ardour's configuration, plug-in cache and the session live in the
# test's temporary folder (HOME points there).
#
# Usage: ardour_vst3.sh VST3_BUNDLE REFERENCE_TOOL (charrel_host_reference, for the latency)

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_common.sh"

[ $# -eq 2 ] || fail "usage: $0 VST3_BUNDLE REFERENCE_TOOL"
bundle=$(cd "$1" 2>/dev/null && pwd) || fail "no VST3 bundle at $1 (build the plug-in first)"
reference=$2
[ -x "$reference" ] || fail "no reference tool at $reference"

require_tools jackd jack_lsp ardour7-lua Xvfb xdotool

# A display of its own for the plug-in, so that nothing it opens reaches another test's X server
# (without DISPLAY, JUCE would connect to ":0.0").
source "$here/x_common.sh"
start_x_server

# Ardour keeps its helper programs and libraries in its own folder; the Lua tool's wrapper
# script names it.
ardourLibraries=$(sed -n 's/^export ARDOUR_DLL_PATH=//p' "$(command -v ardour7-lua)")
scanner="${ardourLibraries:-/usr/lib/ardour7}/ardour-vst3-scanner"
[ -x "$scanner" ] || fail "no VST3 scanner at $scanner"

jackBaseName="charrel-ardour-$$-$RANDOM"
export JACK_DEFAULT_SERVER="$jackBaseName"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
# Ardour looks for VST3 bundles here (besides ~/.vst3 and the system folders, none of which
# holds this build's bundle).
export VST3_PATH
VST3_PATH=$(dirname "$bundle")

# Ardour loads VST3 plug-ins from its plug-in cache; its scanner fills the cache, as Ardour's
# own plug-in manager would when asked to scan.
LD_LIBRARY_PATH="$ardourLibraries${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$scanner" "$bundle" >"$workDir/scan.log" 2>&1 ||
    fail "Ardour's VST3 scanner failed on $bundle"

# Each Ardour process gets a JACK server of its own: a server that has just served the previous
# process may still be reading that client's last requests when the next one connects, and then
# drops the newcomer ("JACK HALTED").
serverCount=0
start_jack()
{
    serverCount=$((serverCount + 1))
    JACK_DEFAULT_SERVER="$jackBaseName-$serverCount"
    # A client timeout of 10 s, not the default half second: on a loaded machine Ardour can miss
    # that many cycles without anything being wrong with the plug-in.
    start_process jackdPid "jackd-$serverCount" jackd --no-realtime -t 10000 -n "$JACK_DEFAULT_SERVER" \
        -d dummy -r 48000 -p 512
    wait_for 10 jack_lsp || fail "the JACK server '$JACK_DEFAULT_SERVER' did not come up"
}

stop_jack()
{
    kill -TERM "$jackdPid" 2>/dev/null || true
    wait_for 10 process_gone "$jackdPid" || kill -KILL "$jackdPid" 2>/dev/null || true
    wait "$jackdPid" 2>/dev/null || true
}

# Runs one phase of ardour_vst3.lua in its own Ardour process on its own JACK server; -X ends it
# should JACK stop serving it. Its log is $workDir/ardour-PHASE.log. A phase whose JACK server
# dropped it runs once more on a fresh server, from the session as it was before the phase: the
# dropped run may have left it half made or changed.
run_phase()
{
    local phase=$1
    shift
    local attempt
    rm -rf "$workDir/session-before"
    [ ! -d "$workDir/session" ] || cp -a "$workDir/session" "$workDir/session-before"
    for attempt in 1 2; do
        start_jack
        start_process ardourPid "ardour-$phase" ardour7-lua -X -- "$here/ardour_vst3.lua" "$phase" "$workDir/session" "$@"
        wait_for 120 process_gone "$ardourPid" || fail "$phase: Ardour's Lua session did not finish within 120 s"
        wait "$ardourPid" || true
        stop_jack
        grep -q "JACK HALTED" "$workDir/ardour-$phase.log" && [ "$attempt" -eq 1 ] || break
        echo "$phase: the JACK server dropped Ardour; once more on a fresh server"
        rm -rf "$workDir/session"
        [ ! -d "$workDir/session-before" ] || cp -a "$workDir/session-before" "$workDir/session"
    done
    grep -E '^(ok|FAIL):|dBFS|settle' "$workDir/ardour-$phase.log" || true
    grep -qx "RESULT: PASS" "$workDir/ardour-$phase.log" || fail "$phase: the VST3 plug-in in Ardour (see ardour-$phase.log)"
}

# The session is made, checked and saved by one Ardour process and loaded by another.
run_phase create "$("$reference" latency)"
read -r defaultLevel savedLevel < <(sed -n 's/^levels: //p' "$workDir/ardour-create.log")
run_phase reload "$defaultLevel" "$savedLevel"
echo "PASS: the VST3 plug-in in Ardour"
