#!/usr/bin/env bash
# The real app's memory across short takes, as a user makes them: a tray
# host is there (so no window stays open), each take is started from the
# recorder panel's button, stopped after about 6 s, and its trim
# window is saved with Enter. Prints VmRSS, RssAnon and RssFile (MiB) before
# any take, after each take and after 40 s of idling.
#
#   scripts/test-session bench/recording/app_takes_memory.sh [TAKES] [BUILD]
set -u
takes=${1:-10}
build=${2:-build}
app=$(realpath "$build/quibra")
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$home"' EXIT
export XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config QT_QPA_PLATFORM=xcb
log=$home/data/Quibra/Logs/quibra.log
count() { local n; n=$(grep -c "$1" "$log" 2>/dev/null); echo "${n:-0}"; }
waitFor() {  # text, count, seconds
  for _ in $(seq $(($3 * 10))); do [ "$(count "$1")" -ge "$2" ] && return 0; sleep 0.1; done
  echo "app_takes_memory: \"$1\" not seen in the log" >&2; exit 1
}
memory() { awk '/VmRSS|RssAnon|RssFile/{printf "%s %.1f  ", $1, $2/1024}' "/proc/$pid/status"; echo; }

trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
sleep 1
"$app" >/dev/null 2>&1 &
pid=$!
waitFor "launch finished" 1 30
sleep 3
echo "before any take: $(memory)"
for n in $(seq "$takes"); do
  "$app" --action start-recording
  sleep 2
  # The panel's Start Recording button, where the panel opens below the
  # tray on the test session's 1920x1080 screen.
  xdotool mousemove 1752 476 click 1
  waitFor "recording started" "$n" 30
  sleep 6
  "$app" --action stop-recording
  waitFor "trim duration" "$n" 60
  sleep 2
  xdotool key Return
  sleep 4
  echo "after take $n: $(memory)"
done
sleep 40
echo "after 40 s idle: $(memory)"
