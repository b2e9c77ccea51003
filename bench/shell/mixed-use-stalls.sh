#!/usr/bin/env bash
# Mixed use of the real app, compressed: run inside scripts/test-session.
# usage: scripts/test-session bench/shell/mixed-use-stalls.sh PROGRAM MINUTES STALL_LOG
# Snips (full, area), Scroll Snips of an xterm, the vault opened and searched, a capture opened in the editor from the
# vault, an arrow drawn, saved (ctrl+s) and closed; repeated. The watchdog (20-ms beats, 250-ms threshold) logs stalls.
prog=$1; minutes=${2:-10}; stall_log=$3
home=$(mktemp -d "${TMPDIR:-/tmp}/mixed-use.XXXXXX")
mkdir -p "$home/config" "$home/data"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" QT_QPA_PLATFORM=xcb
export QUIBRA_STALL_WATCHDOG=1 QUIBRA_STALL_LOG="$stall_log"
log="$home/data/Quibra/Logs/quibra.log"
xterm -geometry 110x45+900+80 -sl 5000 -e sh -c 'for i in $(seq 1 4000); do echo "line $i of a long scrolling text, $((i*7919 % 1000))"; done; exec sleep 100000' &
xt=$!
"$prog" >"$home/app.out" 2>&1 &
app=$!
for _ in $(seq 1 300); do grep -q "launch finished" "$log" 2>/dev/null && break; sleep 0.2; done
lines() { wc -l <"$log"; }
# waits up to $2 seconds for $1 in the log after line $3
wait_log() { local n=0; while [ $n -lt $(($2 * 5)) ]; do tail -n +"$3" "$log" | grep -q "$1" && return 0; sleep 0.2; n=$((n+1)); done; echo "  (no '$1')"; return 1; }
act() { "$prog" --action "$1" >/dev/null 2>&1; }
end=$(( $(date +%s) + minutes * 60 )); round=0
while [ "$(date +%s)" -lt $end ] && kill -0 $app 2>/dev/null; do
  round=$((round+1)); echo "round $round $(date +%T) $(uptime | sed 's/.*average: //')"
  at=$(lines); act full-snip; wait_log "post-capture action" 20 $at; sleep 1.5
  at=$(lines); act area-snip; wait_log "area selection shown" 20 $at && {
    xdotool mousemove 150 150 mousedown 1 mousemove 400 300 mousemove 700 560 mouseup 1; wait_log "post-capture action" 20 $at; }
  sleep 1.5
  if [ $((round % 3)) = 1 ]; then
    xdotool mousemove 1300 400; for _ in $(seq 1 40); do xdotool click 4; done; sleep 0.5
    at=$(lines); act scroll-snip; wait_log "selection overlay — ready" 20 $at && {
      xdotool mousemove 905 85 mousedown 1 mousemove 1200 400 mousemove 1560 690 mouseup 1
      wait_log "scroll snip complete in" 90 $at; wait_log "post-capture action" 20 $at; }
    sleep 1.5
  fi
  act capture-vault; w=
  for _ in $(seq 1 50); do w=$(xdotool search --pid $app --onlyvisible --name "Capture Vault" 2>/dev/null | head -1); [ -n "$w" ] && break; sleep 0.2; done
  if [ -n "$w" ]; then
    xdotool windowactivate --sync $w 2>/dev/null; sleep 1
    xdotool key --clearmodifiers ctrl+f; xdotool type --delay 120 "sh"; sleep 1.5
    xdotool key --clearmodifiers BackSpace BackSpace; sleep 1
    xdotool type --delay 120 "20"; sleep 1.5; xdotool key --clearmodifiers ctrl+a BackSpace; sleep 1.5
    eval "$(xdotool getwindowgeometry --shell $w)"
    xdotool mousemove $((X + WIDTH * 15 / 100)) $((Y + HEIGHT * 27 / 100)) click 1; sleep 1.5
    xdotool mousemove $((X + WIDTH * 35 / 100)) $((Y + HEIGHT * 93 / 100)) click 1; sleep 2.5
    e=$(xdotool search --pid $app --onlyvisible --name "Quibra Editor" 2>/dev/null | head -1)
    if [ -n "$e" ]; then
      xdotool windowactivate --sync $e 2>/dev/null; sleep 1
      eval "$(xdotool getwindowgeometry --shell $e)"
      xdotool key --clearmodifiers a; sleep 0.3
      xdotool mousemove $((X + WIDTH / 2 - 80)) $((Y + HEIGHT / 2 - 40)) mousedown 1 mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) mousemove $((X + WIDTH / 2 + 90)) $((Y + HEIGHT / 2 + 50)) mouseup 1
      sleep 0.5; xdotool key --clearmodifiers ctrl+s; sleep 2; xdotool key --clearmodifiers Escape; sleep 1.5
      e2=$(xdotool search --pid $app --onlyvisible --name "Quibra Editor" 2>/dev/null | head -1)
      [ -n "$e2" ] && { xdotool key --clearmodifiers Return; sleep 1; }
    else echo "  (no editor)"; fi
    w=$(xdotool search --pid $app --onlyvisible --name "Capture Vault" 2>/dev/null | head -1)
    [ -n "$w" ] && { xdotool windowactivate --sync $w 2>/dev/null; xdotool key --clearmodifiers ctrl+w; sleep 1; }
  else echo "  (no vault)"; fi
done
kill $app; wait $app; kill $xt
echo "rounds $round; log $log"; grep -c "" "$log"
