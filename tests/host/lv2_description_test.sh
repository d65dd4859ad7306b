#!/usr/bin/env bash
# Checks what an LV2 host learns about the built plug-in: lv2info (lilv) must find it by its URI
# in the build's bundle folder and show its name, maker, class, ports and its one preset's name,
# and the bundle's TTL must describe the three parameters and the identity (ttl_check.py).
#
# Usage: lv2_description_test.sh LV2_FOLDER PLUGIN_URI

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_common.sh"

[ $# -eq 2 ] || fail "usage: $0 LV2_FOLDER PLUGIN_URI"
lv2Folder=$(cd "$1" 2>/dev/null && pwd) || fail "no LV2 folder at $1 (build the plug-in first)"
uri=$2

require_tools lv2info

# The build's bundle, plus the system's LV2 core bundles that name the plug-in classes.
export LV2_PATH="$lv2Folder:/usr/lib/lv2"

lv2info "$uri" >"$workDir/lv2info.log" 2>&1 || fail "lv2info does not know $uri"
info="$workDir/lv2info.log"

expect_line()
{
    grep -E "$1" "$info" >/dev/null || fail "lv2info shows no line matching '$1'"
}

expect_line "^[[:space:]]+Name:[[:space:]]+Charrel$"
expect_line "^[[:space:]]+Author:[[:space:]]+Tamsel$"
expect_line "^[[:space:]]+Class:[[:space:]]+Distortion Plugin$"
expect_line "^[[:space:]]+Bundle:[[:space:]]+file://$lv2Folder/Charrel.lv2/$"

# The audio ports, in order, with their directions: stereo in, stereo out.
ports=$(awk '/^\tPort [0-9]+:/ { port = $2 } /Symbol:/ { symbol[port] = $2 }
             /#AudioPort/ { audio[port] = 1 } /#InputPort/ { dir[port] = "in" } /#OutputPort/ { dir[port] = "out" }
             END { for (p in audio) print p, symbol[p], dir[p] }' "$info" | sort -n | tr '\n' ' ')
[ "$ports" = "0: audio_in_1 in 1: audio_in_2 in 2: audio_out_1 out 3: audio_out_2 out " ] ||
    fail "unexpected audio ports: $ports"
if grep -i "midi" "$info" >/dev/null; then
    fail "lv2info shows MIDI: $(grep -i midi "$info" | head -n 3)"
fi

# The one program is listed as a preset with a name a user knows (lv2info lists each preset's
# label on a line of its own under "Presets:").
presets=$(awk '/^\tPresets:/ { listing = 1; next } listing && /^\t +[^ ]/ { sub(/^\t +/, ""); print; next } listing { exit }' "$info")
[ "$presets" = "Default" ] || fail "unexpected presets: '$presets' (expected one, named Default)"

"$python" "$here/ttl_check.py" "$lv2Folder/Charrel.lv2/dsp.ttl" "$uri" || fail "the TTL does not describe the plug-in"
echo "PASS: $uri described with its name, maker, class, ports, parameters and preset"
