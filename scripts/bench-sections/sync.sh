#!/usr/bin/env bash
# Sync through the real mixer: a click on every beat, the perfect bot, OpenAL Soft writing its
# mix to a file; steady, with the game's core shared with a busy loop, and with a 400 ms stall.
# Prints "sync <run>: mean=… p99=… max=… drift=…" per run. Needs a release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build/release}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tools/click_track" "$work/click" 120 60 >/dev/null

run() {  # run <name> [extra game options...]
    local name=$1
    shift
    printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "$work/$name.wav" >"$work/$name.conf"
    ALSOFT_CONF="$work/$name.conf" ${PIN:-} "$build/src/lanefall" --realtime \
        --data-dir "$work/data-$name" --import "$work/click.ogg" "$work/click.mid.txt" \
        --bot perfect --games 1 --sync-log "$work/$name.log" "$@" >/dev/null 2>&1 || true
    "$build/tools/sync_report" "$name" "$work/$name.wav" "$work/$name.log"
}

run steady
# Frame times jittered: a busy loop shares the game's core.
( taskset -c 0 sh -c 'while :; do :; done' ) &
busy=$!
PIN="taskset -c 0" run jitter
kill "$busy" 2>/dev/null || true
# 400 ms without a frame, half a minute in.
run stall --stall 1800:400
