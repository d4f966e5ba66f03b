// Sync in the browser: what the page plays against what it shows. A click on every beat is
// imported and played by the perfect bot in headless Chromium; in this test-only harness the
// song's output is tapped inside the page's audio context (an AudioWorklet drawing on the
// song's source, kept running by a MediaStreamAudioDestinationNode as its sink), each click's
// first sample is found in it and timed as the context's output timestamps say it is heard,
// and each obstacle's arrival (from the game's --sync-log) is timed by the frames around it.
//   node sync.mjs BUILD_DIR CLICK_STEM      (CLICK_STEM.ogg and CLICK_STEM.mid.txt)
// Prints "web sync: mean=… p99=…" (picture minus sound; p99 of the size of the error) and a
// self-test: a second tap behind a 20 ms delay must read 20 ms earlier.
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from './serve.mjs';

const [buildArg, stem] = process.argv.slice(2);
if (!buildArg || !stem) {
  console.error('usage: node sync.mjs BUILD_DIR CLICK_STEM');
  process.exit(2);
}
const buildDir = path.resolve(buildArg);
const song = fs.readFileSync(`${stem}.ogg`).toString('base64');
const beats = fs.readFileSync(`${stem}.mid.txt`, 'utf8');
const injectedMs = 20;

// Runs in the page before its scripts: the click files in its file system, and the taps.
function harness({ song, beats, injectedMs }) {
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    // The game's script assigns the page's Module again: the files go in once.
    set: (m) => {
      const again = module === m;
      module = m;
      if (again) return;
      m.preRun = m.preRun || [];
      m.preRun.push(() => {
        const bytes = Uint8Array.from(atob(song), (c) => c.charCodeAt(0));
        try {
          m.FS.mkdir('/click');
          m.FS.writeFile('/click/click.ogg', bytes);
          m.FS.writeFile('/click/click.mid.txt', beats);
        } catch (e) {
          console.error('harness: cannot write the click files: ' + e);
          throw e;
        }
      });
    },
  });
  const sync = { clicks: [[], []], stamps: [], rate: 0 };
  window.lanefallSync = sync;
  const tap = `class Tap extends AudioWorkletProcessor {
    constructor(o) { super(); this.which = o.processorOptions.which; this.quiet = 1e9; }
    process(inputs) {
      const ch = inputs[0] && inputs[0][0];
      if (!ch) return true;
      for (let i = 0; i < ch.length; ++i) {
        if (Math.abs(ch[i]) > 0.05) {
          if (this.quiet > 0.2 * sampleRate) this.port.postMessage([this.which, currentFrame + i]);
          this.quiet = 0;
        } else {
          ++this.quiet;
        }
      }
      return true;
    }
  }
  registerProcessor('lanefall-tap', Tap);`;
  let taps = null;
  const look = async () => {
    const al = window.AL;
    const ctx = al && al.currentCtx && al.currentCtx.audioCtx;
    if (ctx && !taps) {
      taps = 'loading';
      await ctx.audioWorklet.addModule(URL.createObjectURL(new Blob([tap], { type: 'text/javascript' })));
      const sink = ctx.createMediaStreamDestination();
      const delay = ctx.createDelay(1);
      delay.delayTime.value = injectedMs / 1000;
      taps = [0, 1].map((which) => {
        const node = new AudioWorkletNode(ctx, 'lanefall-tap', { processorOptions: { which } });
        node.port.onmessage = (e) => sync.clicks[e.data[0]].push(e.data[1] / ctx.sampleRate);
        node.connect(sink);
        return node;
      });
      delay.connect(taps[1]);
      taps.delay = delay;
      sync.rate = ctx.sampleRate;
    }
    if (ctx && Array.isArray(taps)) {
      // The song's own source: the longest clip playing (the menu music is shorter and stops).
      let longest = null;
      for (const id in al.currentCtx.sources) {
        const src = al.currentCtx.sources[id];
        const buf = src.bufQueue && src.bufQueue[0] && src.bufQueue[0].audioBuf;
        if (src.state === 0x1012 && buf && (!longest || buf.duration > longest.duration)) longest = { src, duration: buf.duration };
      }
      if (longest && longest.duration > 15) {
        // Connecting again is harmless; OpenAL may have reconnected the source's gain.
        longest.src.gain.connect(taps[0]);
        longest.src.gain.connect(taps.delay);
      }
      const stamp = ctx.getOutputTimestamp();
      if (stamp.contextTime > 0) sync.stamps.push([stamp.contextTime, stamp.performanceTime]);
      sync.now = [performance.now(), Date.now()];
    }
    requestAnimationFrame(() => look());
  };
  requestAnimationFrame(() => look());
}

const server = await serve(buildDir);
const browser = await chromium.launch({
  executablePath: process.env.LANEFALL_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required'],
});
try {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('pageerror: ' + e.message));
  await page.addInitScript(harness, { song, beats, injectedMs });
  await page.goto(`http://127.0.0.1:${server.address().port}/?seed=3&today=2026-01-01` +
                  '&import=/click/click.ogg&import=/click/click.mid.txt&bot=perfect&games=1&sync-log=/sync.log');
  await page.waitForFunction(() => window.lanefallExitCode !== undefined, null, { timeout: 120000, polling: 500 })
    .catch((e) => { throw new Error(`${e.message}\n${lines.filter((l) => !/^Initializing/.test(l)).slice(-20).join('\n')}`); });
  const { log, sync, code } = await page.evaluate(() => ({
    log: new TextDecoder().decode(window.lanefallModule.FS.readFile('/sync.log')),
    sync: window.lanefallSync,
    code: window.lanefallExitCode,
  }));
  if (code !== 0) throw new Error(`the game ended with ${code}`);

  // Frames: page time (ms) against game time; obstacles: the game time of their arrival.
  const frames = [];
  const arrivals = [];
  for (const line of log.split('\n')) {
    const f = line.split(' ');
    if (f[0] === 'frame') frames.push([Number(f[1]) * 1000, Number(f[2])]);
    else if (f[0] === 'obstacle') arrivals.push(Number(f[1]));
  }
  const shown = arrivals.map((at) => {
    const k = frames.findIndex(([, game]) => game >= at);
    if (k <= 0) return NaN;
    const [w0, g0] = frames[k - 1];
    const [w1, g1] = frames[k];
    return w0 + (at - g0) / (g1 - g0) * (w1 - w0);
  }).filter((t) => Number.isFinite(t));
  // A click's context time as the output device says it is heard (its nearest stamp).
  const stamps = sync.stamps;
  const heard = (c) => {
    let best = stamps[0];
    for (const s of stamps) if (Math.abs(s[0] - c) < Math.abs(best[0] - c)) best = s;
    return best[1] + (c - best[0]) * 1000;
  };
  const errors = (clicks) => {
    const out = [];
    for (const c of clicks.map(heard)) {
      let near = null;
      for (const v of shown) if (near === null || Math.abs(v - c) < Math.abs(near - c)) near = v;
      if (near !== null && Math.abs(near - c) < 200) out.push(near - c);
    }
    return out;
  };
  const summary = (e) => {
    const mean = e.reduce((a, b) => a + b, 0) / e.length;
    const sizes = e.map(Math.abs).sort((a, b) => a - b);
    return { mean, p99: sizes[Math.min(sizes.length - 1, Math.floor(0.99 * sizes.length))], n: e.length };
  };
  const direct = summary(errors(sync.clicks[0]));
  const delayed = summary(errors(sync.clicks[1]));
  if (!direct.n) throw new Error(`no click matched an obstacle (${sync.clicks[0].length} clicks, ${shown.length} arrivals)`);
  console.log(`web sync: mean=${direct.mean.toFixed(1)}ms p99=${direct.p99.toFixed(1)}ms ` +
              `(${direct.n} of ${arrivals.length} obstacles matched; target mean within ±5ms, p99 under 16.7ms)`);
  const shift = delayed.mean - direct.mean;
  const seen = Math.abs(shift + injectedMs) < 2;
  console.log(`web sync self-test: the sound tapped ${injectedMs}ms later reads ${shift.toFixed(1)}ms: ${seen ? 'seen' : 'NOT SEEN'}`);
  if (!seen) process.exitCode = 1;
} finally {
  await browser.close();
  server.closeAllConnections();
  server.close();
}
