#!/bin/sh
# launch-time.sh against an X server that answers each connection's set-up
# DELAY_MS late (slow_setup_display.py in front of the test session's
# display): what a busy server costs each X connection the launch opens on
# its main thread. Run inside scripts/test-session.
#   bench/shell/launch-time-slow-display.sh DELAY_MS [earlier-quibra] [rounds]
set -eu
here=$(dirname "$0")
delay=$1
shift
numbers=$(mktemp)
python3 "$here/slow_setup_display.py" "$delay" >"$numbers" &
proxy=$!
trap 'kill $proxy; rm -f "$numbers"' EXIT
while [ ! -s "$numbers" ]; do sleep 0.05; done
DISPLAY=":$(cat "$numbers")" "$here/launch-time.sh" "$@"
