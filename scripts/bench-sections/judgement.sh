#!/usr/bin/env bash
# The points of on-beat presses (and 20 ms off) by the keys for 0 to 3 lanes away at every
# level's speed. Prints the table, then "judgement on-beat: min=3 max=3" (target: 3 and 3);
# exits non-zero when an on-beat press scores less. Needs a release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
program=build/release/bench/bench_judgement
[[ -x $program ]] || { echo "judgement: $program is not built" >&2; exit 1; }
echo "# judgement: points per press (-1: none), columns 0 to 3 lanes away; target: 3 on the beat"
"$program"
