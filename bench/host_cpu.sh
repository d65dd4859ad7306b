# Shared by the host benches (sourced, bash, after tests/host/host_common.sh): a private X display
# of 3000 x 2000 pixels, a thread's share of a core from /proc over a while, and the figures
# printed beside their goals.

readonly measureSeconds=20
readonly ticksPerSecond=$(getconf CLK_TCK)

# Starts an X server with a 3000 x 2000 screen of 96 dpi on a free display and points DISPLAY at
# it: Xorg with the dummy video driver, whose screen has a 60 Hz mode, as a desktop's monitor does,
# and a work area on the root window, as a window manager sets (there is none). JUCE times its
# windows' refreshes by the screen's rate and reads it only where both are there; on Xvfb, which
# reports neither, it falls back to 100 Hz refreshes.
start_big_x_server()
{
    cat >"$workDir/xorg.conf" <<'CONF'
Section "Device"
    Identifier "card"
    Driver "dummy"
    VideoRam 256000
    DacSpeed 1000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    DisplaySize 794 529
    Modeline "3000x2000_60" 375.14 3000 3020 3040 3080 2000 2010 2020 2030 +hsync +vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "3000x2000_60"
        Virtual 3000 2000
    EndSubSection
EndSection
CONF
    mkdir -p "$workDir/xorg.conf.d"
    exec 8<>"$workDir/display"
    start_process xorgPid xorg Xorg -displayfd 8 -config "$workDir/xorg.conf" -configdir "$workDir/xorg.conf.d" \
        -logfile "$workDir/xorg-server.log" -noreset -nolisten tcp
    wait_for 15 test -s "$workDir/display" ||
        fail "Xorg with the dummy driver did not start: $(grep -h '(EE)' "$workDir/xorg-server.log" 2>/dev/null | tail -n 3)"
    export DISPLAY=":$(head -n 1 "$workDir/display")"
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 3000, 2000" || fail "could not set the work area"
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

# Prints "THREAD% PROCESS% WALL_S FRAMES_PER_SECOND" for the main thread of process $1 over
# measureSeconds and, when a window $2 is given, the frames a second it shows over the same
# seconds, counted as X damage events by $counter (bench/host/WindowDamage.cpp); "-" without one.
measure_with_frames()
{
    local pid=$1 window=${2:-} frames=- counterPid cpu
    if [ -n "$window" ]; then
        "$counter" "$window" "$measureSeconds" >"$workDir/frames.txt" 2>>"$workDir/frames.log" &
        counterPid=$!
    fi
    cpu=$(measure "$pid" "$pid" "$measureSeconds")
    if [ -n "$window" ]; then
        wait "$counterPid" && read -r _ frames _ <"$workDir/frames.txt"
    fi
    echo "$cpu $frames"
}

# The lines for label $1 of measure_with_frames' figures $2, beside the goals $3 (CPU) and $4
# (frames, if any); the thread measured is named $5.
report_with_frames()
{
    local thread process wall frames
    read -r thread process wall frames <<<"$2"
    report "$1" "$thread $process $wall" "$3" "${5:-}"
    [ "$frames" = "-" ] || printf '  %-46s %5s frames a second (X damage events on the window)%s\n' \
        "" "$frames" "${4:+   goal: $4}"
}

