// Time from the page's start to the game's first drawn frame in headless Chromium on a
// phone-sized viewport, each load on a fresh profile: node first-frame.mjs [BUILD_DIR] [LOADS].
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serve } from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.argv[2] || path.join(here, '../../build/web'));
const loads = Number(process.argv[3] || 5);
const server = await serve(buildDir);
const url = `http://127.0.0.1:${server.address().port}/?seed=3`;
const browser = await chromium.launch({
  executablePath: process.env.LANEFALL_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required'],
});
const times = [];
try {
  for (let i = 0; i < loads; ++i) {
    const context = await browser.newContext({
      viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
    });
    const page = await context.newPage();
    const first = new Promise((resolve) => page.on('console', (m) => {
      const hit = /^Lanefall: first frame at (\d+) ms/.exec(m.text());
      if (hit) resolve(Number(hit[1]));
    }));
    await page.goto(url);
    times.push(await first);
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
times.sort((a, b) => a - b);
console.log(`web first frame (phone viewport, fresh profile): median ${times[times.length >> 1]} ms, ` +
            `min ${times[0]} ms, max ${times[times.length - 1]} ms over ${loads} loads`);
