#!/usr/bin/env bash
# Processor time of idle Home in a real window under Xvfb, as a share of one core, sampled
# once the opening tweens are over. Target: under 25 % of a core.
set -euo pipefail
self=$(readlink -f "$0")
cd "$(dirname "$self")/../.."
game=build/release/src/lanefall
[[ -x $game ]] || { echo "window idle: no $game (build the release preset first)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "window idle: xvfb-run is not installed" >&2; exit 1; }

sample() {
    local data pid t0 t1 w0 w1
    data=$(mktemp -d)
    ALSOFT_DRIVERS=null "$game" --data-dir "$data" --mute --frames 1200 >/dev/null 2>&1 &
    pid=$!
    sleep 12
    t0=$(awk '{print $14 + $15}' "/proc/$pid/stat"); w0=$(date +%s.%N)
    sleep 5
    t1=$(awk '{print $14 + $15}' "/proc/$pid/stat"); w1=$(date +%s.%N)
    wait "$pid" || true
    rm -rf "$data"
    python3 -c "print(f'{($t1 - $t0) / $(getconf CLK_TCK) / ($w1 - $w0) * 100:.0f}')"
}
if [[ ${1:-} == --in-display ]]; then
    sample
    exit
fi
share=$(xvfb-run -a -s "-screen 0 1280x1024x24" "$self" --in-display)
echo "window idle Home: ${share}% of a core at 60 frames per second (target under 25%)"
