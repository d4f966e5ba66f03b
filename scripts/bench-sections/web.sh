#!/usr/bin/env bash
# The web build's size and its first frame in headless Chromium (skipped without a web build).
set -euo pipefail
cd "$(dirname "$0")/../.."
web=build/web
if [[ ! -f $web/lanefall.wasm ]]; then
  echo "web: no web build (./scripts/web --build makes one)"
  exit 0
fi
size() { stat -c %s "$1"; }
gz() { gzip -9c "$1" | wc -c; }
kib() { echo "$(( ($1 + 512) / 1024 )) KiB"; }
echo "web wasm: $(kib "$(size $web/lanefall.wasm)") ($(kib "$(gz $web/lanefall.wasm)") gzipped)," \
     "js: $(kib "$(size $web/lanefall.js)") ($(kib "$(gz $web/lanefall.js)") gzipped)," \
     "preloaded data: $(kib "$(size $web/lanefall.data)"), songs fetched on first play: $(du -sk $web/lazy | cut -f1) KiB"
if [[ -x /usr/bin/chromium && -d tools/web-test/node_modules/playwright-core ]]; then
  node tools/web-test/first-frame.mjs "$web" 5
fi
