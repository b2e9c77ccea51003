#!/bin/sh
# Thread starts on the main thread that wait for a library load: a launch
# whose save folder holds one take (its naming pass reads the take's text,
# loading the text recognizer), then the vault window (which warms up the
# media libraries, and reads its thumbnails through Qt's image plugins),
# its first video played and a search typed. The program runs with
# thread-start-waits-shim.c preloaded: every main-thread thread start over
# 50 ms is logged with the dlopen calls under way on other threads. The
# stall watchdog runs at 250 ms; its stalls caught in the loader's lock
# (_dl_allocate_tls on the main thread's stack) are counted apart. Ours and
# an earlier build (first argument, optional), interleaved, fresh settings
# and data each, pinned to CORES, with BUSY busy loops on those cores.
# Run inside scripts/test-session.
#   bench/shell/thread-start-waits.sh [earlier-quibra] [rounds]
set -eu
. "$(dirname "$0")/vault-take.sh"
here=$(cd "$(dirname "$0")" && pwd)
ours=${QUIBRA_BINARY:-$here/../../build/quibra}
before=${1:-}
rounds=${2:-3}
cores=${CORES:-0-5}
busy=${BUSY:-0}
export QT_QPA_PLATFORM=xcb QUIBRA_STALL_WATCHDOG=1 QUIBRA_STALL_MS=250
work=$(mktemp -d)
busyPids=
cleanup() {
    for p in $busyPids; do kill "$p" 2>/dev/null || true; done
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -shared -fPIC -o "$work/shim.so" "$here/thread-start-waits-shim.c" -ldl -lpthread
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440" \
    -t 10 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/take.mp4"
i=0
while [ "$i" -lt "$busy" ]; do
    taskset -c "$cores" sh -c 'while :; do :; done' &
    busyPids="$busyPids $!"
    i=$((i + 1))
done

measure() {  # name, program
    home="$work/home-$1-$round"
    vault_take_home "$home" "$work/take.mp4"
    log="$home/data/Quibra/Logs/quibra.log"
    waits="$home/waits.log"
    stalls="$home/stalls.log"
    env XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QUIBRA_STALL_LOG="$stalls" \
        THREAD_START_WAITS_LOG="$waits" LD_PRELOAD="$work/shim.so" taskset -c "$cores" "$2" >/dev/null 2>&1 &
    pid=$!
    wait_for_launch "$log"
    sleep 3
    open_vault_and_play "$home" "$2" "$pid"
    sleep 5
    # Then a search in the vault (its folding workers start).
    if [ -n "${window:-}" ]; then
        xdotool windowactivate --sync "$window" key ctrl+f type --delay 150 "bench" 2>/dev/null || true
        sleep 3
    fi
    kill $pid
    wait $pid 2>/dev/null || true
    touch "$waits" "$stalls"
    # Main-thread thread starts over 50 ms: all, and those begun while a
    # dlopen ran on another thread.
    starts=$(grep -c "^$pid main-thread pthread_create" "$waits" || true)
    behind=$(grep "^$pid main-thread pthread_create" "$waits" | grep -vc "under way: none" || true)
    longest=$(sed -n "s/^$pid main-thread pthread_create \([0-9]*\) ms.*/\1/p" "$waits" | sort -n | tail -1)
    # Watchdog stalls over 250 ms, and those whose stack is in the loader's lock.
    all=$(grep -c "main thread stall — " "$stalls" || true)
    lock=$(awk '/main thread stall — /{ if (ms && hit) { n++; list = list " " ms }
                                         ms = $0; sub(/.*stall — /, "", ms); sub(/ms.*/, "", ms); hit = 0; next }
                /_dl_allocate_tls/ { hit = 1 }
                END { if (ms && hit) { n++; list = list " " ms }; printf "%d%s", n, (n ? " (" substr(list, 2) " ms)" : "") }' "$stalls")
    printf '| %-6s | %d | %s | %s | %s | %s | %s | %s |\n' "$1" "$round" "$starts" "$behind" "${longest:--}" "$all" "$lock" \
        "$(cut -d' ' -f1 /proc/loadavg)"
    if [ -n "${KEEP:-}" ]; then echo "   logs: $home"; fi
    sleep 1
}

echo "| side | round | main-thread thread starts over 50 ms | of them begun during a dlopen | longest ms | watchdog stalls over 250 ms | of them in the loader's lock | load |"
. "$here/rounds.sh"
run_rounds
