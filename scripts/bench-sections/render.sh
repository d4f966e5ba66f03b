#!/usr/bin/env bash
# Software-rendered 1080 x 1920 frames, Home idle and a game in play: the mean cost of a
# frame's draw (the game's own frame untimed). Target: under a quarter of a 60 Hz frame.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."
bench=build/release/bench/bench_render
[[ -x $bench ]] || { echo "render: no $bench (build the release preset first)" >&2; exit 1; }

json=$(mktemp)
trap 'rm -f "$json"' EXIT
SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS=null "$bench" --benchmark_format=json >"$json" 2>/dev/null
python3 - "$json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * scale
worst = 0.0
for name, label in (("BM_RenderHome", "Home"), ("BM_RenderPlay", "play")):
    b = runs.get(name)
    if b is None or b.get("error_occurred"):
        print(f"render 1080x1920 {label}: not measured ({(b or {}).get('error_message', 'missing')})")
        sys.exit(1)
    worst = max(worst, ms(b))
    print(f"render 1080x1920 {label}: {ms(b):.2f}ms ({ms(b) / (1000 / 60) * 100:.0f}% of a 60 Hz frame; target under 25%, 4.2ms)")
print(f"render 1080x1920: {worst:.2f}ms")
PY
