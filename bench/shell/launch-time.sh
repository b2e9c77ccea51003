#!/bin/sh
# How long a launch takes until the app is ready (the tray icon and the first
# turns of the event loop done: QUIBRA_QUIT_WHEN_READY quits it there), in
# wall-clock milliseconds from exec to exit, ours and an earlier build (first
# argument, optional), interleaved, each with fresh settings and data, each
# pinned to CORES. Run inside scripts/test-session.
#   bench/shell/launch-time.sh [earlier-quibra] [rounds]
set -eu
ours=${QUIBRA_BINARY:-$(dirname "$0")/../../build/quibra}
before=${1:-}
rounds=${2:-10}
cores=${CORES:-0,1}
export QT_QPA_PLATFORM=xcb QUIBRA_QUIT_WHEN_READY=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # name, program
    home="$work/home-$1-$round"
    mkdir -p "$home/config" "$home/data"
    start=$(date +%s%N)
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" taskset -c "$cores" "$2" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    printf '| %-6s | %d | %5d |\n' "$1" "$round" $(((end - start) / 1000000))
}

echo "| side   | round | launch to ready ms |"
. "$(dirname "$0")/rounds.sh"
run_rounds
