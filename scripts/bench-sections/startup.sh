#!/usr/bin/env bash
# Start-up: exec of the game to its first Home frame presented (--frames 1: the game stops
# right after presenting it, so its exit is counted too), with a window under Xvfb and
# headless, beside `true` run the same way. The median of several runs each.
# Target: under 120 ms with a window.
set -euo pipefail
self=$(readlink -f "$0")
cd "$(dirname "$self")/../.."
game=$PWD/build/release/src/lanefall
runs=${RUNS:-7}
[[ -x $game ]] || { echo "start-up: no $game (build the release preset first)" >&2; exit 1; }

# Milliseconds of each run of a command, one a line; the game gets a fresh data folder.
times() {
    local data start end
    for ((i = 0; i < runs; ++i)); do
        data=$(mktemp -d)
        start=$(date +%s%N)
        ALSOFT_DRIVERS=null "$@" --data-dir "$data" >/dev/null 2>&1 || true
        end=$(date +%s%N)
        rm -rf "$data"
        echo $(((end - start) / 1000000))
    done
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

if [[ ${1:-} == --in-display ]]; then
    echo "$(times "$game" --frames 1 | median) $(times true | median)"
    exit
fi
command -v xvfb-run >/dev/null || { echo "start-up: xvfb-run is not installed" >&2; exit 1; }
read -r window windowTrue < <(xvfb-run -a -s "-screen 0 1280x1024x24" "$self" --in-display)
headless=$(times "$game" --headless --frames 1 | median)
headlessTrue=$(times true | median)
echo "start-up headless: ${headless}ms (true: ${headlessTrue}ms)"
echo "start-up window: ${window}ms against true's ${windowTrue}ms (target under 120ms)"
echo "start-up window: ${window}ms"
