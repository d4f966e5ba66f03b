#!/usr/bin/env bash
# Heap allocations per frame of a long headless game played by the perfect bot (warm, song
# changes included), and what a frame of game logic costs. Builds the release preset's two
# benchmarks when needed; build output goes to standard error, the figures to standard output.
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs="${LANEFALL_BENCH_JOBS:-2}"
{
    [[ -f build/release/CMakeCache.txt ]] || cmake --preset release
    cmake --build --preset release -j "$jobs" --target bench_alloc bench_frame
} >&2

bin=build/release/bench
"$bin/bench_frame"

# 10,000 frames with the songs' clips held (the clip loader serves them from its cache), then
# as the game runs by itself; the last line is the latter's count.
held=$("$bin/bench_alloc" --frames 10000 --hold-clips)
plain=$("$bin/bench_alloc" --frames 10000)
figure() { sed -n "s/^$2: //p" <<<"$1"; }
echo "song changes measured: $(figure "$plain" "song changes")"
echo "allocations per frame, songs from the clip cache: $(figure "$held" "allocations per frame") (target 0)"
echo "allocations per frame, the clip loader's left out: $(figure "$plain" "allocations per frame, the clip loader's left out") (target 0)"
echo "allocations in the clip loader over 10000 frames: $(figure "$plain" "of which in the clip loader (opening and decoding songs)")"
echo "allocations per frame: $(figure "$plain" "allocations per frame")"
