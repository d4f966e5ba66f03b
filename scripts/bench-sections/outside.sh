#!/usr/bin/env bash
# Beat tracking on music nobody here wrote: the pieces of bench/outside/make_pieces.py, rendered
# with Debian's General MIDI soundfonts, judged against their MIDI grids beside libqm-dsp's
# TempoTrackV2 and aubio's tracker, then a ten-minute song for speed, memory and cancelling.
#   beat tracking outside: F=0.91 tempo=19/20 onsets=97% qm=0.83 aubio=0.60
# The rendered set is kept in the build folder and made again when a MIDI file changes.
# OUTSIDE_SPLIT=tune scores only the pieces the listener may be tuned on (a family of pieces
# lies wholly in one split: see bench/outside/make_pieces.py).
set -euo pipefail
cd "$(dirname "$0")/../.."

./scripts/deps --bench >/dev/null
jobs=${JOBS:-2}
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target bench_outside >/dev/null
set_dir=build/release/outside-set
mkdir -p "$set_dir/new"
python3 bench/outside/make_pieces.py "$set_dir/new"
render() {  # name soundfont
  local name=$1 font=$2 dir=$set_dir
  if [[ -f $dir/$name.wav ]] && cmp -s "$dir/new/$name.mid" "$dir/$name.mid"; then return; fi
  # No chorus (it cancels in mono); the default reverb stays, as in a room.
  fluidsynth -ni -C0 -g 0.6 -r 44100 -F "$dir/$name.part.wav" "$font" "$dir/new/$name.mid" \
    >/dev/null 2>&1
  mv "$dir/$name.part.wav" "$dir/$name.wav"
  cp "$dir/new/$name.mid" "$dir/$name.mid"
}
export -f render
export set_dir
while read -r name split font; do
  if [[ -n ${OUTSIDE_SPLIT:-} && $split != "$OUTSIDE_SPLIT" ]]; then continue; fi
  echo "$name $font"
done <"$set_dir/new/pieces.txt" | xargs -P "$(nproc)" -n 2 bash -c 'render "$0" "$1"'
if [[ -n ${OUTSIDE_SPLIT:-} ]]; then
  grep " $OUTSIDE_SPLIT " "$set_dir/new/pieces.txt" >"$set_dir/pieces.txt"
else
  cp "$set_dir/new/pieces.txt" "$set_dir/pieces.txt"
fi

./build/release/bench/bench_outside --self-test "$set_dir"
./build/release/bench/bench_outside "$set_dir"

# Ten minutes of the set end to end, in one file.
long=$set_dir/ten-minutes.wav
if [[ ! -f $long ]]; then
  python3 - "$set_dir" "$long" <<'PY'
import sys, wave, pathlib
set_dir, out = pathlib.Path(sys.argv[1]), sys.argv[2]
names = [l.split()[0] for l in (set_dir / "new" / "pieces.txt").read_text().splitlines()]
with wave.open(out, "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    left = 600 * 44100
    while left > 0:
        for n in names:
            f = set_dir / (n + ".wav")
            if left <= 0 or not f.exists(): continue
            with wave.open(str(f)) as r:
                frames = r.readframes(min(left, r.getnframes()))
                w.writeframes(frames); left -= len(frames) // 4
PY
fi
peak=$( { /usr/bin/time -f '%M' ./build/release/bench/bench_outside --long "$long" >"$set_dir/long.txt"; } 2>&1 | tail -1)
cat "$set_dir/long.txt"
echo "listening memory: $((peak / 1024)) MB peak for the ten-minute song (target under 100 MB)"
