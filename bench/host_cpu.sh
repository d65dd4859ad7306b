# Shared by the host benches (sourced, bash, after tests/host/host_common.sh): a private X display
# of 3000 x 2000 pixels, a thread's share of a core from /proc over a while, and the figures
# printed beside their goals.

readonly measureSeconds=20
readonly ticksPerSecond=$(getconf CLK_TCK)

# Starts Xvfb with a 3000 x 2000 screen (no window manager) on a free display and points DISPLAY at it.
start_big_x_server()
{
    exec 8<>"$workDir/display"
    start_process xvfbPid xvfb Xvfb -displayfd 8 -screen 0 3000x2000x24 -nolisten tcp
    wait_for 15 test -s "$workDir/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$workDir/display")"
}

# CPU ticks of a thread (utime + stime) and of its whole process.
thread_ticks() { awk '{ print $14 + $15 }' "/proc/$1/task/$2/stat"; }
process_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Prints "THREAD% PROCESS% WALL_S" for thread $2 of process $1 over $3 seconds.
measure()
{
    local pid=$1 tid=$2 t0 p0 w0 t1 p1 w1
    t0=$(thread_ticks "$pid" "$tid") p0=$(process_ticks "$pid") w0=$(date +%s.%N)
    sleep "$3"
    t1=$(thread_ticks "$pid" "$tid") p1=$(process_ticks "$pid") w1=$(date +%s.%N)
    awk -v t="$((t1 - t0))" -v p="$((p1 - p0))" -v w0="$w0" -v w1="$w1" -v hz="$ticksPerSecond" \
        'BEGIN { wall = w1 - w0; printf "%.1f %.1f %.1f", 100 * t / hz / wall, 100 * p / hz / wall, wall }'
}

# Prints the line for label $1 of a measurement $2 (from measure) beside its goal $3; the name of
# the thread measured is $4 (default "GUI thread").
report()
{
    local thread process wall
    read -r thread process wall <<<"$2"
    printf '  %-46s %s %5.1f %% of a core, the process %5.1f %% (%4.1f s wall)   goal: %s\n' \
        "$1" "${4:-GUI thread}" "$thread" "$process" "$wall" "$3"
}
