#!/bin/sh
# A launch that finds an unfinished take (a fragmented 1080p recording of
# SECONDS seconds left by a crash): how long the recovery took (the log's
# "unfinished takes recovered — 1 in Nms"), the longest the main thread
# stopped answering in the launch's first seconds (the stall watchdog at
# 50 ms) and all its stalls over 50 ms together. The launch's other work
# (the vault window of a first launch) stalls both sides alike. Ours and an
# earlier build (first argument, optional), interleaved, each with fresh
# settings and data, each pinned to CORES. Run inside scripts/test-session.
#   bench/shell/recovery-at-start.sh [earlier-quibra] [rounds] [seconds]
set -eu
ours=${QUIBRA_BINARY:-$(dirname "$0")/../../build/quibra}
before=${1:-}
rounds=${2:-3}
seconds=${3:-60}
cores=${CORES:-0,1}
export QT_QPA_PLATFORM=xcb QUIBRA_STALL_WATCHDOG=1 QUIBRA_STALL_MS=50
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
# Fragments of one second, as the recorder writes them.
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440" \
    -t "$seconds" -c:v libx264 -preset ultrafast -g 30 -c:a aac \
    -movflags frag_keyframe+empty_moov+default_base_moof -f mp4 "$work/take.recording"

measure() {  # name, program
    home="$work/home-$1-$round"
    mkdir -p "$home/config/Quibra" "$home/videos"
    printf '[General]\nrecordingPath=%s\npostRecordingAction=Save Locally\n' "$home/videos" \
        >"$home/config/Quibra/Quibra.conf"
    cp "$work/take.recording" "$home/videos/.snip-bench.mp4.recording"
    log="$home/data/Quibra/Logs/quibra.log"
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QUIBRA_STALL_LOG="$home/stalls.log" \
        taskset -c "$cores" "$2" >/dev/null 2>&1 &
    pid=$!
    waited=0
    until grep -q "unfinished takes recovered" "$log" 2>/dev/null && grep -q "launch finished" "$log"; do
        sleep 0.2
        waited=$((waited + 1))
        [ $waited -gt 600 ] && break
    done
    sleep 2
    kill $pid
    wait $pid 2>/dev/null || true
    took=$(sed -n 's/.*unfinished takes recovered — [0-9]* in \([0-9]*\)ms.*/\1/p' "$log" | tail -1)
    longest=$(sed -n 's/.*main thread stall — \([0-9]*\)ms.*/\1/p' "$home/stalls.log" 2>/dev/null | sort -n | tail -1)
    total=$(sed -n 's/.*main thread stall — \([0-9]*\)ms.*/\1/p' "$home/stalls.log" 2>/dev/null |
        awk '{ s += $1 } END { print s + 0 }')
    printf '| %-6s | %d | %6s | %6s | %6s | %s |\n' "$1" "$round" "${took:-?}" "${longest:-<50}" "$total" \
        "$([ -s "$home/videos/snip-bench.mp4" ] && echo yes || echo no)"
    sleep 1
}

echo "| side   | round | recovery ms | longest main-thread stall ms | stalls together ms | file whole"
. "$(dirname "$0")/rounds.sh"
run_rounds
