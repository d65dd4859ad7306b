# Shared by the real-host test scripts (sourced, bash): the skip rule, a private temporary HOME,
# and the processes a test starts, each stopped by its own PID when the script exits, however it
# exits.

set -euo pipefail

# Exit status that CTest counts as "skipped" (SKIP_RETURN_CODE in CMakeLists.txt).
readonly skipStatus=77

# Debian's own interpreter, which sees Debian's python3-numpy whatever else is first on PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# Fails in CI, skips elsewhere, when a host tool is missing.
require_tools()
{
    local missing=()
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    if ! "$python" -c "import numpy" >/dev/null 2>&1; then
        missing+=("python3-numpy")
    fi
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ -n "${CI:-}" ]; then
        echo "FAIL: host tools missing in CI: ${missing[*]} (./setup.sh installs them)"
        exit 1
    fi
    echo "SKIP: host tools missing: ${missing[*]}; run ./setup.sh to install them (in CI this test fails instead)"
    exit "$skipStatus"
}

workDir=$(mktemp -d "${TMPDIR:-/tmp}/charrel-host-test.XXXXXX")
export HOME="$workDir/home"
mkdir -p "$HOME"

startedPids=()
keepWorkDir=0

# Stops every started process, newest first: TERM, up to 5 s, then KILL.
stop_started()
{
    local i pid
    for ((i = ${#startedPids[@]} - 1; i >= 0; i--)); do
        pid=${startedPids[i]}
        kill -0 "$pid" 2>/dev/null || continue
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    startedPids=()
}

on_exit()
{
    local status=$?
    stop_started
    if [ "$status" -ne 0 ] && [ "$status" -ne "$skipStatus" ]; then
        for log in "$workDir"/*.log; do
            [ -s "$log" ] || continue
            echo "---- $(basename "$log")"
            tail -n 40 "$log"
        done
    fi
    [ "$keepWorkDir" -eq 1 ] || rm -rf "$workDir"
    exit "$status"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts a command in the background with its output in $workDir/<name>.log; its PID goes to
# startedPids and into the variable named by the first argument. `--stdin FILE` before the
# command gives it that input (a background command otherwise reads /dev/null).
start_process()
{
    local -n pidVariable=$1
    local name=$2
    shift 2
    local input=/dev/null
    if [ "${1:-}" = "--stdin" ]; then
        input=$2
        shift 2
    fi
    "$@" <"$input" >"$workDir/$name.log" 2>&1 &
    pidVariable=$!
    startedPids+=("$pidVariable")
}

fail()
{
    echo "FAIL: $*"
    exit 1
}

# Waits up to `seconds` (first argument) for the command that follows to succeed.
wait_for()
{
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# Whether the process $1 has ended.
process_gone()
{
    ! kill -0 "$1" 2>/dev/null
}

# Whether the JACK port $1 exists on the test's server.
jack_port_exists()
{
    # grep reads everything: with pipefail, an early exit would fail jack_lsp on SIGPIPE. A query
    # the server leaves unanswered (a --sync server waiting on a slow client) counts as "not yet",
    # so that wait_for keeps its deadline rather than hanging in it.
    timeout 5 jack_lsp 2>/dev/null | grep -xF "$1" >/dev/null
}

# The size in bytes of the file $1 (0 while it does not exist).
file_size()
{
    stat -c %s "$1" 2>/dev/null || echo 0
}

# Whether the file $1 holds at least $2 bytes.
file_reached()
{
    [ "$(file_size "$1")" -ge "$2" ]
}

# Starts the JACK transport (jack_transport reads the commands in $5, e.g. "play") and records
# until the file has played: until the recording $1, written by the jack-record with PID $2, has
# grown by $3 frames of $4 bytes each and a margin; then stops that jack-record. The margin, half a
# second at 48 kHz, covers jack-record's ring buffer (4096 frames, by which its file can lag behind
# the server), a plug-in's latency and the file's header lagging behind its data. (A timer given to
# jack-record would also count the setup before the transport starts, which a loaded machine can
# stretch until the recording ends before the file has played.)
record_while_playing()
{
    local recording=$1 recordPid=$2 frames=$3 frameBytes=$4 transportCommands=$5
    local marginFrames=24000 stageSeconds=60 grownTo
    grownTo=$(($(file_size "$recording") + (frames + marginFrames) * frameBytes))
    printf '%b' "$transportCommands" | timeout 10 jack_transport >/dev/null
    wait_for "$stageSeconds" file_reached "$recording" "$grownTo" ||
        fail "the recording $(basename "$recording") did not grow to $grownTo bytes (the whole input played)" \
            "within $stageSeconds s; it has $(file_size "$recording")"
    kill -INT "$recordPid"
    wait_for "$stageSeconds" process_gone "$recordPid" || fail "jack-record did not stop when asked"
    wait "$recordPid" || fail "jack-record failed"
}

# Whether the JACK port $1 is connected to the port $2.
jack_connected()
{
    timeout 5 jack_lsp -c | awk -v from="$1" -v to="   $2" '$0 !~ /^   / { current = $0 } current == from && $0 == to { found = 1 } END { exit !found }'
}
