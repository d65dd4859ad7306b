# Shared by the real-window test scripts (sourced after host_common.sh): a private X server, the
# windows on it, screenshots and where the face is in them.

# Starts Xvfb (1920x1080 or the size $1, 24 bits, no window manager) on a free display and points
# DISPLAY at it; its own server, so that no other test's windows or pointer moves come in between.
start_x_server()
{
    local size=${1:-1920x1080}
    rm -f "$workDir/display"
    start_process xvfbPid xvfb sh -c 'exec Xvfb -displayfd 3 -screen 0 "$1"x24 -nolisten tcp 3>"$0"' "$workDir/display" "$size"
    wait_for 15 test -s "$workDir/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$workDir/display")"
    wait_for 15 xdotool getmouselocation || fail "the X server $DISPLAY does not answer"
    echo "X server $DISPLAY ($size)"
}

# Prints the first mapped window of process $1 whose name matches the regular expression $2,
# waiting up to 30 s for it.
find_window()
{
    local pid=$1 name=$2 deadline=$((SECONDS + 30)) found
    while [ "$SECONDS" -lt "$deadline" ]; do
        process_gone "$pid" && return 1
        found=$(xdotool search --all --onlyvisible --pid "$pid" --name "$name" 2>/dev/null | head -n 1) || true
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Prints "X Y WIDTH HEIGHT" of window $1 on the screen.
window_geometry()
{
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}

# Waits up to 20 s until window $1 keeps its size and place for a second (a toolkit may resize a
# window more than once as it fills it), then prints "X Y WIDTH HEIGHT".
settled_geometry()
{
    local window=$1 deadline=$((SECONDS + 20)) last= current same=0
    while [ "$SECONDS" -lt "$deadline" ]; do
        current=$(window_geometry "$window") || return 1
        if [ "$current" = "$last" ]; then
            same=$((same + 1))
            if [ "$same" -ge 5 ]; then
                echo "$current"
                return 0
            fi
        else
            same=0
            last=$current
        fi
        sleep 0.2
    done
    return 1
}

# Saves a screenshot of window $1 (its own pixels, as ImageMagick's import reads them) as PNG $2.
screenshot()
{
    import -window "$1" "$2"
}

# Takes screenshots of window $1 into $2 until the face, $3 pixels square, showing page $4 (Rare
# when not given), is found in one (up to 30 s, as the first paint may come late on a loaded
# machine); then sets faceFound to "X Y SIDE PAGE MATCH" (face_screens.py).
faceFound=
find_face()
{
    local window=$1 file=$2 side=$3 page=${4:-Rare} deadline=$((SECONDS + 30)) report
    while :; do
        if screenshot "$window" "$file" 2>"$workDir/import.log" &&
            report=$("$python" "$here/face_screens.py" find "$file" "$art" --side "$side" --page "$page"); then
            echo "$report"
            faceFound=$(sed -n 's/^face //p' <<<"$report")
            return 0
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "${report:-no screenshot: $(cat "$workDir/import.log")}"
            return 1
        fi
        sleep 0.5
    done
}

# Prints "X Y", the centre of the layout rectangle $2 of the art manifest in folder $1, in the
# pixels of a face $3 pixels square.
design_point()
{
    "$python" - "$1/art.json" "$2" "$3" <<'EOF'
import json, sys
layout = json.load(open(sys.argv[1]))["layout"]
x, y, w, h = layout[sys.argv[2]][:4]
scale = int(sys.argv[3]) / json.load(open(sys.argv[1]))["design"]["width"]
print(round((x + w / 2) * scale), round((y + h / 2) * scale))
EOF
}
