#!/bin/sh
# Idle footprint 20 s after start, with an XEmbed tray (trayer) on the display:
# resident memory (RSS, of it anonymous), threads, and whether the secret
# service's client (libsecret), GLib's GIO and the sound server's client
# (libpulse) are mapped. Ours, an earlier build (first argument, optional) and
# flameshot with its start-up message off, interleaved, each alone on the
# display, each with fresh settings and data. Run inside scripts/test-session.
#   bench/shell/idle-at-20s.sh [earlier-quibra] [rounds]
set -eu
ours=${QUIBRA_BINARY:-$(dirname "$0")/../../build/quibra}
before=${1:-}
rounds=${2:-3}
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trap 'kill $tray 2>/dev/null; rm -rf "$work"' EXIT
trayer --edge top --align right --widthtype request --height 24 &
tray=$!
sleep 1
mkdir -p "$work/flameshot/flameshot"
printf '[General]\nshowStartupLaunchMessage=false\n' >"$work/flameshot/flameshot/flameshot.ini"

measure() {  # name, program
    home="$work/home-$1-$round"
    mkdir -p "$home"
    if [ "$1" = flameshot ]; then
        XDG_CONFIG_HOME="$work/flameshot" flameshot >/dev/null 2>&1 &
    else
        XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" "$2" >/dev/null 2>&1 &
    fi
    pid=$!
    sleep 20
    rss=$(awk '/^VmRSS/{print $2}' /proc/$pid/status)
    anon=$(awk '/^RssAnon/{print $2}' /proc/$pid/status)
    threads=$(awk '/^Threads/{print $2}' /proc/$pid/status)
    libs=""
    for lib in libsecret libgio libpulse libgcrypt; do
        grep -q "/$lib" /proc/$pid/maps && libs="$libs $lib"
    done
    printf '| %-9s | %d | %6.1f | %5.1f | %2d |%s\n' "$1" "$round" "$(echo "$rss/1024" | bc -l)" \
        "$(echo "$anon/1024" | bc -l)" "$threads" "${libs:- none}"
    kill $pid
    wait $pid 2>/dev/null || true
    sleep 1
}

echo "| side      | round | RSS MiB | anon MiB | threads | of libsecret, libgio, libpulse, libgcrypt mapped"
. "$(dirname "$0")/rounds.sh"
run_rounds flameshot flameshot
