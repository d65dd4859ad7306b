#!/usr/bin/env bash
# Runs a command that loads the plug-in with an X server of its own (x_common.sh), so that
# nothing the plug-in opens reaches another test's display (without DISPLAY, JUCE would connect
# to ":0.0"); the server is stopped when the command ends, and the command's status is this
# script's.
#
# Usage: with_x_server.sh COMMAND [ARGUMENTS...]

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_common.sh"

[ $# -ge 1 ] || fail "usage: $0 COMMAND [ARGUMENTS...]"
require_tools Xvfb xdotool
source "$here/x_common.sh"
start_x_server

status=0
"$@" || status=$?
exit "$status"
