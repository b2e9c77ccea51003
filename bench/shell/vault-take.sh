# Sourced by the benches that open the vault on a fresh launch whose save
# folder holds one take.

# A fresh settings and data folder under $1 whose save folder holds the
# take $2.
vault_take_home() {  # home, take
    mkdir -p "$1/config/Quibra" "$1/videos"
    printf '[General]\nrecordingPath=%s\n' "$1/videos" >"$1/config/Quibra/Quibra.conf"
    cp "$2" "$1/videos/bench-take.mp4"
}

# Waits (up to a minute) for the log $1 to say the launch finished.
wait_for_launch() {  # log
    waited=0
    until grep -q "launch finished" "$1" 2>/dev/null; do
        sleep 0.2
        waited=$((waited + 1))
        [ $waited -gt 300 ] && break
    done
    return 0
}

# Opens the vault of the running program $3 (settings under $1, program
# $2), which shows the newest capture, the take, in its inline player, and
# clicks the player to play it.
open_vault_and_play() {  # home, program, pid
    env XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" "$2" --action capture-vault >/dev/null 2>&1 || true
    window=
    waited=0
    while [ -z "$window" ] && [ $waited -lt 100 ]; do
        sleep 0.2
        window=$(xdotool search --pid "$3" --onlyvisible --name "Capture Vault" 2>/dev/null | head -1 || true)
        waited=$((waited + 1))
    done
    sleep 4
    if [ -n "$window" ]; then
        eval "$(xdotool getwindowgeometry --shell "$window")"
        # The inline player fills the detail pane's top on the right.
        xdotool mousemove --sync $((X + WIDTH * 78 / 100)) $((Y + HEIGHT * 30 / 100)) click 1
    fi
    return 0
}
