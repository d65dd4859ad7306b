# Shared by the scripts that run JUCE's own VST3 host with the plug-in's editor open
# (bench/host/Vst3EditorHost; sourced after host_common.sh): they set host to that program and
# bundle to the VST3 bundle.

# Starts the host with content scale $1 ("none": no editor), its commands read from a pipe on
# file descriptor hostInput, which held open keeps it running; sets hostPid, and window and
# windowSize to the host's window and its size ("" without editor).
hostPid= hostInput= window= windowSize=
start_host()
{
    local name="host-$1"
    mkfifo "$workDir/$name.in"
    exec {hostInput}<>"$workDir/$name.in"
    start_process hostPid "$name" --stdin "$workDir/$name.in" "$host" "$bundle" "$1"
    wait_for 60 grep -Eq '^(window|no editor)' "$workDir/$name.log" ||
        fail "the host did not open $bundle with scale $1: $(tail -n 5 "$workDir/$name.log")"
    read -r _ window windowSize <<<"$(grep -E '^window' "$workDir/$name.log")"
}

stop_host()
{
    kill -TERM "$hostPid" 2>/dev/null
    wait_for 10 process_gone "$hostPid" || kill -KILL "$hostPid" 2>/dev/null
    exec {hostInput}>&-
}
