# Sourced by the shell benches. Runs their measure() for ours and, when an
# earlier build is given, for it, round after round, so the two take turns
# under the same load; a peer (a side's name and its command) may follow in
# each round. Needs measure(), $ours, $before and $rounds; measure() reads
# the round from $round.
run_rounds() {  # [peer-name peer-command]
    round=1
    while [ "$round" -le "$rounds" ]; do
        measure ours "$ours"
        if [ -n "$before" ]; then measure before "$before"; fi
        if [ $# -ge 2 ]; then measure "$1" "$2"; fi
        round=$((round + 1))
    done
}
