#!/usr/bin/env bash
# Sync against the sound itself: a click on every beat, the perfect bot, OpenAL Soft writing its
# mix to a file, and wav_watch timing every write of that file from another core. Runs at once,
# each game on a core of its own: steady; with a busy loop on the game's core; with a 400 ms
# stall; with the wave writer's periods at 2 to 8 (3 to 7 only where the machine has a core for
# each); and the self-test, steady with +30 ms added to the latency the game is told, which must
# come out as +30 ms.
# Prints "sync <run>: mean=… p99=… max=… drift=… raw=…" per run (the game's own error; raw with
# the device's latency misreport in), "sync latency: reported=… measured=…" and
# "sync self-test: injected=… seen=…". Needs a release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build/release}
work=${SYNC_WORK:-$(mktemp -d)}
mkdir -p "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n ${SYNC_WORK:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

bpm=120 beat=0.5 first=2 seconds=60 injected=30
"$build/tools/click_track" "$work/click" "$bpm" "$seconds" >/dev/null

cores=$(nproc)
others() {  # every core but $1, for the watcher
  local list="" c
  for ((c = 0; c < cores; c++)); do [[ $c == "$1" ]] || list+="${list:+,}$c"; done
  echo "$list"
}
# The watcher is the reference: it runs at a real-time priority where the system allows it.
urgent() { if chrt -f 20 true 2>/dev/null; then chrt -f 20 "$@"; else "$@"; fi; }

start() {  # start <name> <core> <mixer options> [env=value...] -- [game options...]
  local name=$1 core=$2 wave=$3
  shift 3
  local env=()
  while [[ $# -gt 0 && $1 != -- ]]; do env+=("$1"); shift; done
  [[ $# -gt 0 ]] && shift
  printf '[general]\ndrivers=wave\n%s\n[wave]\nfile=%s\n' "$wave" "$work/$name.wav" >"$work/$name.conf"
  urgent taskset -c "$(others "$core")" "$build/tools/wav_watch" "$work/$name.wav" \
    "$work/$name.writes" &
  pids+=($!)
  env ALSOFT_CONF="$work/$name.conf" "${env[@]}" taskset -c "$core" "$build/src/lanefall" \
    --realtime --data-dir "$work/data-$name" --import "$work/click.ogg" "$work/click.mid.txt" \
    --bot perfect --games 1 --sync-log "$work/$name.log" "$@" >"$work/$name.out" 2>&1 &
  games+=($!)
}

report() {  # report <name> [--latency]
  "$build/tools/sync_report" "$1" "$work/$1.wav" "$work/$1.writes" "$work/$1.log" "$beat" \
    "$first" "${@:2}"
}

echo "sync targets: mean within ±5ms, p99 under 16.7ms (a frame), drift under 1ms/min, the obstacle due in a 400ms stall within a frame of its end, self-test within 2ms of the injection"
games=()
# Cores from the top: the build and other work tend to fill the low ones first.
c=$((cores - 1))
start steady $c "" --
start self-test $((c - 1)) "" LANEFALL_TEST_LATENCY_ERROR_MS=$injected --
start stall $((c - 2)) "" -- --stall 1800:400
start periods=2 $((c - 3)) "periods=2" --
start periods=8 $((c - 4)) "periods=8" --
start jitter $((c - 5)) "" --
between=()
for n in 3 4 5 6 7; do
  core=$((c - 3 - n))
  if ((core >= 0)); then
    start periods=$n $core "periods=$n" --
    between+=($n)
  else
    echo "sync periods=$n: not run (no core of its own among this machine's $cores)"
  fi
done
( taskset -c $((c - 5)) sh -c 'while :; do :; done' ) &
pids+=($!)
for g in "${games[@]}"; do wait "$g" || true; done
sleep 0.2
for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
pids=()

report steady --latency | tee "$work/steady.txt"
report jitter
report stall
report periods=2
report periods=8
for n in "${between[@]}"; do report periods=$n; done
report self-test | tee "$work/self-test.txt"
mean() { sed -n 's/.* mean=\([-+0-9.]*\)ms.*/\1/p' "$1" | head -1; }
a=$(mean "$work/steady.txt") b=$(mean "$work/self-test.txt")
if [[ -n $a && -n $b ]]; then
  awk -v a="$a" -v b="$b" -v i="$injected" \
    'BEGIN { printf "sync self-test: injected=%+dms seen=%+.1fms\n", i, b - a }'
else
  echo "sync self-test: injected=+${injected}ms seen=none"
fi
