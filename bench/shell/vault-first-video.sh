#!/bin/sh
# The vault's first video: a launch whose save folder holds one take (a
# 1080p recording of SECONDS seconds); the vault window is opened (it shows
# the newest capture, the take, in its inline player), then the player is
# clicked to play. Prints the longest the main thread stopped answering
# from the vault's opening until the take has played a few seconds (the
# stall watchdog at 50 ms), all its stalls over 50 ms together, those caught
# in Qt's player, FFmpeg or the media plugin's loading, and where the
# longest was caught. Ours and an
# earlier build (first argument, optional), interleaved, each with fresh
# settings and data, each pinned to CORES. Run inside scripts/test-session.
#   bench/shell/vault-first-video.sh [earlier-quibra] [rounds] [seconds]
set -eu
. "$(dirname "$0")/vault-take.sh"
ours=${QUIBRA_BINARY:-$(dirname "$0")/../../build/quibra}
before=${1:-}
rounds=${2:-3}
seconds=${3:-20}
cores=${CORES:-0,1}
export QT_QPA_PLATFORM=xcb QUIBRA_STALL_WATCHDOG=1 QUIBRA_STALL_MS=50
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440" \
    -t "$seconds" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/take.mp4"

stalls() {  # file: stall lengths, one a line
    sed -n 's/.*main thread stall — \([0-9]*\)ms.*/\1/p' "$1" 2>/dev/null
}

# Where the longest stall was caught (the stack is taken once, when the
# stall passes 50 ms): its innermost frame that names a function of ours or
# of a library above libc.
longest_where() {  # file
    awk '/main thread stall — /{ ms = $0; sub(/.*stall — /, "", ms); sub(/ms.*/, "", ms); ms += 0; cur = ms; found = ""; next }
         cur && !found && /\([A-Za-z_]/ && !/libc\.so|libpthread|libxcb\.so|libglib/ {
             found = $1; sub(/.*\//, "", found); sub(/\+0x.*/, "", found)
             if (cur > best) { best = cur; where = found } }
         END { print where }' "$1" 2>/dev/null
}

# Stalls caught inside Qt's player, FFmpeg or our media plugin: "count/longest ms".
player_stalls() {  # file
    awk '/main thread stall — /{ if (ms && hit) { n++; if (ms > top) top = ms }
                                 ms = $0; sub(/.*stall — /, "", ms); sub(/ms.*/, "", ms); ms += 0; hit = 0; next }
         /libQt6Multimedia|libffmpegmediaplugin|libavformat|libavcodec|quibra_multimedia|QPluginLoader/ { hit = 1 }
         END { if (ms && hit) { n++; if (ms > top) top = ms }; printf "%d/%d", n, top }' "$1" 2>/dev/null
}

measure() {  # name, program
    home="$work/home-$1-$round"
    vault_take_home "$home" "$work/take.mp4"
    log="$home/data/Quibra/Logs/quibra.log"
    env XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QUIBRA_STALL_LOG="$home/stalls-launch.log" \
        taskset -c "$cores" "$2" >/dev/null 2>&1 &
    pid=$!
    wait_for_launch "$log"
    sleep 3
    # From here on the stalls go to the file the launch's went to; the
    # launch's are set aside first.
    cp "$home/stalls-launch.log" "$home/stalls-before-vault.log" 2>/dev/null || : >"$home/stalls-before-vault.log"
    open_vault_and_play "$home" "$2" "$pid"
    sleep 5
    [ -n "${SHOT:-}" ] && import -window root "$work/shot-$1-$round.png" && cp "$work/shot-$1-$round.png" "$SHOT-$1-$round.png"
    kill $pid
    wait $pid 2>/dev/null || true
    # The vault's stalls: those logged after the launch's.
    skip=$(wc -l <"$home/stalls-before-vault.log")
    tail -n +$((skip + 1)) "$home/stalls-launch.log" >"$home/stalls-vault.log" 2>/dev/null || : >"$home/stalls-vault.log"
    longest=$(stalls "$home/stalls-vault.log" | sort -n | tail -1)
    total=$(stalls "$home/stalls-vault.log" | awk '{ s += $1 } END { print s + 0 }')
    where=$(longest_where "$home/stalls-vault.log")
    player=$(player_stalls "$home/stalls-vault.log")
    printf '| %-6s | %d | %6s | %6s | %s | %s | %s | %s |\n' "$1" "$round" "${longest:-<50}" "$total" "$player" "${where:--}" \
        "$([ -n "$window" ] && echo yes || echo no)" "$(cut -d' ' -f1 /proc/loadavg)"
    [ -n "${KEEP:-}" ] && echo "   logs: $home"
    sleep 1
}

echo "| side   | round | longest main-thread stall ms | stalls together ms | caught in the player or plugin load: count/longest ms | longest caught in | window | load |"
. "$(dirname "$0")/rounds.sh"
run_rounds
