#!/usr/bin/env bash
# The web build's size and its first frame in headless Chromium, locally and on a phone's slow
# line (4 Mbit/s, 100 ms round trips), with what goes over the wire, and sync of picture and sound
# in the page (skipped without a web build).
set -euo pipefail
cd "$(dirname "$0")/../.."
web=build/web
if [[ ! -f $web/lanefall.wasm ]]; then
  echo "web: no web build (./scripts/web --build makes one)"
  exit 0
fi
size() { stat -c %s "$1"; }
kib() { echo "$(( ($1 + 512) / 1024 )) KiB"; }
br() { stat -c %s "$1.br"; }
echo "web wasm: $(kib "$(size $web/lanefall.wasm)") ($(kib "$(br $web/lanefall.wasm)") sent)," \
     "js: $(kib "$(size $web/lanefall.js)") ($(kib "$(br $web/lanefall.js)") sent)," \
     "preloaded data: $(kib "$(size $web/lanefall.data)") ($(kib "$(br $web/lanefall.data)") sent)," \
     "font: $(kib "$(size $web/DejaVuSans.ttf)") ($(kib "$(br $web/DejaVuSans.ttf)") sent)," \
     "songs and menu music fetched when first played: $(du -sk $web/lazy | cut -f1) KiB"
if [[ -x /usr/bin/chromium && -d tools/web-test/node_modules/playwright-core ]]; then
  node tools/web-test/first-frame.mjs "$web" 5
  node tools/web-test/first-frame.mjs "$web" 5 --4mbit --self-test
  # Sync needs the click track's maker from the release build.
  click=${BUILD:-build/release}/tools/click_track
  if [[ -x $click ]]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    "$click" "$work/click" 120 30 >/dev/null
    node tools/web-test/sync.mjs "$web" "$work/click"
  else
    echo "web sync: no $click (a release build makes it)"
  fi
fi
