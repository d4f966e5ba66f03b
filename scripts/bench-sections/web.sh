#!/usr/bin/env bash
# The web build's size and its first frame in headless Chromium, locally and on a phone's slow
# line (4 Mbit/s, 100 ms round trips), with what goes over the wire (skipped without a web build).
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
fi
