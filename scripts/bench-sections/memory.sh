#!/usr/bin/env bash
# Peak resident memory: headless over 50 games (the sloppy bot, so songs change often), and
# in a window under Xvfb, with sound (OpenAL Soft's null device) and muted, against the same
# window with nothing in it (the SDL window, renderer and engine the game uses, an empty scene,
# no sound device). Targets: under 100 MB headless; in the window at
# most 1.5 times the empty one (the display driver's own memory is not the game's).
set -euo pipefail
self=$(readlink -f "$0")
cd "$(dirname "$self")/../.."
game=$PWD/build/release/src/lanefall
empty=$PWD/build/release/bench/window_baseline
for f in "$game" "$empty"; do
    [[ -x $f ]] || { echo "memory: no $f (build the release preset first)" >&2; exit 1; }
done

# Peak resident kilobytes of a command.
peak() {
    local out
    out=$(mktemp)
    ALSOFT_DRIVERS=null /usr/bin/time -f "%M" -o "$out" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$out"
    rm -f "$out"
}

if [[ ${1:-} == --in-display ]]; then
    data=$(mktemp -d)
    sound=$(peak "$game" --data-dir "$data" --frames 900)
    muted=$(peak "$game" --data-dir "$data" --frames 900 --mute)
    echo "$sound $muted $(peak "$empty" 900)"
    rm -rf "$data"
    exit
fi
data=$(mktemp -d)
games=$(peak "$game" --headless --data-dir "$data" --bot sloppy --games 50)
rm -rf "$data"
read -r window muted bare < <(xvfb-run -a -s "-screen 0 1280x1024x24" "$self" --in-display)
python3 - "$games" "$window" "$muted" "$bare" <<'PY'
import sys
games, window, muted, bare = (int(v) / 1024 for v in sys.argv[1:])
print(f"peak memory headless, 50 games: {games:.0f}MB (target under 100MB)")
print(f"peak memory window: {window:.0f}MB, {window / bare:.2f}x the empty window's {bare:.0f}MB (target at most 1.5x)")
print(f"peak memory window, muted: {muted:.0f}MB, {muted / bare:.2f}x the empty window's")
print(f"peak memory: {games:.0f}MB")
PY
