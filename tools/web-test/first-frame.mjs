// Time from the page's start to the game's first drawn frame in headless Chromium on a
// phone-sized viewport, each load on a fresh profile (nothing cached, no service worker):
//   node first-frame.mjs [BUILD_DIR] [LOADS] [--4mbit] [--self-test]
// --4mbit: the network of a phone on a slow line, 4 Mbit/s down, 1 Mbit/s up, 100 ms round
// trips (Chromium's own throttling). --self-test: the page itself held back one more second
// must show as about one second more, or the measure is wrong.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serve } from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const flags = process.argv.slice(2).filter((a) => a.startsWith('--'));
const args = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const buildDir = path.resolve(args[0] || path.join(here, '../../build/web'));
const loads = Number(args[1] || 5);
const slow = flags.includes('--4mbit');
const selfTest = flags.includes('--self-test');

const browser = await chromium.launch({
  executablePath: process.env.LANEFALL_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required'],
});

// The median first frame over `count` loads, in ms after the page's navigation started.
async function measure(count, hold = {}) {
  const server = await serve(buildDir, '127.0.0.1', 0, hold);
  const url = `http://127.0.0.1:${server.address().port}/?seed=3`;
  const times = [];
  try {
    for (let i = 0; i < count; ++i) {
      const context = await browser.newContext({
        viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
      });
      const page = await context.newPage();
      if (slow) {
        const cdp = await context.newCDPSession(page);
        await cdp.send('Network.enable');
        await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
        await cdp.send('Network.emulateNetworkConditions', {
          offline: false, latency: 100, downloadThroughput: 4e6 / 8, uploadThroughput: 1e6 / 8,
        });
      }
      const first = new Promise((resolve, reject) => {
        page.on('console', (m) => {
          const hit = /^Lanefall: first frame at (\d+) ms/.exec(m.text());
          if (hit) resolve(Number(hit[1]));
        });
        setTimeout(() => reject(new Error('no first frame in 60 s')), 60000).unref();
      });
      const started = Date.now();
      await page.goto(url);
      const at = await first;
      // The page's clock against this one: a first frame after the harness saw it would be a
      // clock that lies.
      const seen = Date.now() - started;
      if (at > seen + 50) throw new Error(`the page says ${at} ms, the harness saw it after ${seen} ms`);
      times.push(at);
      await context.close();
    }
  } finally {
    server.closeAllConnections();
    server.close();
  }
  times.sort((a, b) => a - b);
  return { median: times[times.length >> 1], min: times[0], max: times[times.length - 1] };
}

try {
  const t = await measure(loads);
  const label = slow ? 'web first frame 4mbit' : 'web first frame';
  console.log(`${label}: ${t.median}ms (median of ${loads} fresh loads, min ${t.min}, max ${t.max})` +
              (slow ? ', target under 3000ms' : ''));
  if (selfTest) {
    const held = await measure(Math.min(loads, 3), { 'index.html': 1000 });
    const extra = held.median - t.median;
    const ok = extra > 700 && extra < 1500;
    console.log(`web first frame self-test: the page held 1000ms more came ${extra}ms later: ${ok ? 'seen' : 'NOT SEEN'}`);
    if (!ok) process.exitCode = 1;
  }
} finally {
  await browser.close();
}
