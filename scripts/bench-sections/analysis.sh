#!/usr/bin/env bash
# Beat finding by listening: every shipped song analysed as a player's import is, measured
# against its MIDI. Prints one line per song, then the analysis time as a share of the songs'
# length and the summary line:
#   beat tracking: F=0.91 tempo=15/15 onsets=100% speed=120x
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=${JOBS:-2}
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target bench_analysis >/dev/null
./build/release/bench/bench_analysis
