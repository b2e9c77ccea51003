#!/bin/sh
# Memory after ten full snips against the idle app, and the threads left: the
# instance is started on a display with an XEmbed tray (trayer), left idle for
# 20 s, then takes ten full snips 3 s apart through `quibra --action
# full-snip` (each with its card, thumbnail and text recognition), and its
# resident memory (of it anonymous and shared), thread count and thread names
# are read at idle, 5 s, 35 s and 75 s after the tenth snip. Ours and an
# earlier build (first argument, optional) take turns, round by round, each
# alone on the display with fresh settings and data. Run inside
# scripts/test-session.
#   bench/shell/ten-takes.sh [earlier-quibra] [rounds]
set -eu
ours=${QUIBRA_BINARY:-$(dirname "$0")/../../build/quibra}
before=${1:-}
rounds=${2:-1}
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trayer --edge top --align right --widthtype request --height 24 &
tray=$!
trap 'kill $tray 2>/dev/null; rm -rf "$work"' EXIT
sleep 1

figures() {  # side, moment
    status=/proc/$pid/status
    printf '| %-6s | %d | %-14s | %6.1f | %5.1f | %5.1f | %2d |\n' "$1" "$round" "$2" \
        "$(awk '/^VmRSS/{print $2/1024}' $status)" "$(awk '/^RssAnon/{print $2/1024}' $status)" \
        "$(awk '/^RssShmem/{print $2/1024}' $status)" "$(awk '/^Threads/{print $2}' $status)"
}

threadNames() {
    for task in /proc/$pid/task/*; do cat "$task/comm"; done | sort | uniq -c | awk '{printf "%s%s x%s", sep, $2, $1; sep=", "}'
}

measure() {  # side, program
    home="$work/home-$1-$round"
    mkdir -p "$home"
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" "$2" >/dev/null 2>&1 &
    pid=$!
    sleep 20
    figures "$1" "idle"
    idleThreads=$(threadNames)
    take=1
    while [ $take -le 10 ]; do
        XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" "$2" --action full-snip
        sleep 3
        take=$((take + 1))
    done
    sleep 2
    figures "$1" "5 s after"
    sleep 30
    figures "$1" "35 s after"
    sleep 40
    figures "$1" "75 s after"
    echo "  $1 threads at idle: $idleThreads; 75 s after: $(threadNames);" \
        "captures: $(ls "$home/data/Quibra/CaptureHistory/Media" | wc -l)"
    kill $pid
    wait $pid 2>/dev/null || true
    sleep 1
}

echo "| side   | round | when           | RSS MiB | anon MiB | shmem MiB | threads |"
. "$(dirname "$0")/rounds.sh"
run_rounds
