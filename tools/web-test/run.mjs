// The game's page in Debian's Chromium, headless: a phone-sized touch screen tapped through Home
// and the mode menu into a game, the report the page exposes, the records after a reload, and
// the sound starting on the first tap. node run.mjs [BUILD_DIR] (default: build/web).
// LANEFALL_SHOTS=DIR keeps the screenshots there; LANEFALL_NATIVE=PROGRAM compares the web
// build's reports under node with that native build's.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serve } from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.argv[2] || path.join(here, '../../build/web'));
const browserPath = process.env.LANEFALL_CHROMIUM || '/usr/bin/chromium';
const shots = process.env.LANEFALL_SHOTS || fs.mkdtempSync(path.join(os.tmpdir(), 'lanefall-shots-'));

// The layout the game draws on, letterboxed in the canvas.
const layout = { width: 1080, height: 1920 };
// Where the buttons are on the layout (their centres).
const at = {
  homePlay: [540, 740],
  helpClose: [540, 1497],
  modeStandard: [540, 539],
};
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

let server;
let origin;
before(async () => {
  assert.ok(fs.existsSync(path.join(buildDir, 'lanefall.js')), `no web build in ${buildDir}`);
  server = await serve(buildDir);
  origin = `http://127.0.0.1:${server.address().port}`;
});
after(() => {
  if (server) server.close();
  // Screenshots nobody asked to keep go with the run.
  if (!process.env.LANEFALL_SHOTS) fs.rmSync(shots, { recursive: true, force: true });
});

async function launch(autoplay) {
  const args = ['--no-sandbox', '--disable-gpu', '--no-first-run'];
  if (autoplay) args.push('--autoplay-policy=no-user-gesture-required');
  return chromium.launch({ executablePath: browserPath, args });
}

// The page's "Lanefall: ..." console lines as they come, and a wait for one of them.
function watchConsole(page) {
  const lines = [];
  const waiters = [];
  page.on('console', (message) => {
    const text = message.text();
    lines.push(text);
    for (const w of waiters.slice()) {
      const m = w.pattern.exec(text);
      if (m) {
        waiters.splice(waiters.indexOf(w), 1);
        w.resolve(m);
      }
    }
  });
  page.on('pageerror', (e) => lines.push('pageerror: ' + e.message));
  return {
    lines,
    waitFor(pattern, timeout = 60000) {
      const seen = lines.map((l) => pattern.exec(l)).find((m) => m);
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve, reject) => {
        const w = { pattern, resolve };
        waiters.push(w);
        setTimeout(() => reject(new Error(`no console line ${pattern} in ${timeout} ms:\n` +
                                          lines.slice(-20).join('\n'))), timeout).unref();
      });
    },
  };
}

// A tap where a point of the layout is on the screen.
async function tap(page, [x, y]) {
  const box = await page.locator('#lanefall').boundingBox();
  const scale = Math.min(box.width / layout.width, box.height / layout.height);
  const left = box.x + (box.width - layout.width * scale) / 2;
  const top = box.y + (box.height - layout.height * scale) / 2;
  await page.touchscreen.tap(left + x * scale, top + y * scale);
}

test('a game on a phone: taps through Home and the mode menu, the bot plays, the records stay after a reload', async () => {
  const browser = await launch(true);
  try {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    const log = watchConsole(page);
    const songsFetched = [];
    page.on('request', (r) => {
      // The menu music is fetched as it starts, before Home; songs only when played.
      const song = /\/lazy\/audio\/clips\/([^/?]+)\.ogg/.exec(r.url());
      if (song && !song[1].startsWith('Menu')) songsFetched.push(song[1]);
    });
    await page.goto(`${origin}/?seed=3&today=2026-01-01&bot=sloppy&games=1&menus-by-taps`);
    const first = await log.waitFor(/^Lanefall: first frame at (\d+) ms/);
    console.log(`# first frame ${first[1]} ms after the page's start`);
    assert.deepEqual(songsFetched, [], 'songs were fetched before one was played');
    await page.waitForTimeout(1000);
    await page.screenshot({ path: path.join(shots, 'home.png') });

    // A first run: Play opens the help, and closing it goes on to the modes.
    await tap(page, at.homePlay);
    await page.waitForTimeout(1200);
    await tap(page, at.helpClose);
    await page.waitForTimeout(1800);
    await page.screenshot({ path: path.join(shots, 'mode.png') });
    await tap(page, at.modeStandard);
    await page.waitForTimeout(9000);
    await page.screenshot({ path: path.join(shots, 'game.png') });

    await page.waitForFunction(() => window.lanefallExitCode !== undefined, null, { timeout: 180000 });
    const report = await page.evaluate(() => window.lanefallReport);
    const code = await page.evaluate(() => window.lanefallExitCode);
    assert.equal(code, 0, log.lines.slice(-20).join('\n'));
    assert.equal(report.games.length, 1);
    const game = report.games[0];
    assert.equal(game.mode, 'Standard');
    assert.ok(game.hits.length > 0, 'the bot hit nothing');
    assert.ok(game.end, 'the game did not end');
    assert.ok(game.songs.length > 0 && game.songs[0].name, 'no song was played');
    // Each song played was fetched once, when it was first needed.
    assert.deepEqual(songsFetched, [...new Set(game.songs.map((song) => song.name))]);
    assert.ok(!log.lines.some((l) => l.startsWith('pageerror')), log.lines.join('\n'));

    // The best score is in IndexedDB: a fresh page reads it back.
    await page.waitForFunction(() => (window.lanefallModule.lanefallData.kept || 0) > 0);
    log.lines.length = 0;
    await page.goto(`${origin}/?seed=3&today=2026-01-01`);
    await log.waitFor(/^Lanefall: first frame at/);
    const kept = await page.evaluate(() => {
      try {
        return JSON.parse(new TextDecoder().decode(window.lanefallModule.FS.readFile('/data/settings.json')));
      } catch (e) {
        return null;
      }
    });
    assert.ok(kept, 'no records after the reload');
    assert.equal(kept.Standard, game.total);
    assert.equal(kept.OKTuto, 1, 'the help counts as seen');
  } finally {
    await browser.close();
  }
});

test('on a desktop: mouse clicks and the Escape key reach a game', async () => {
  const browser = await launch(true);
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const log = watchConsole(page);
    // --games turns the report on; nobody plays, so the game is lost on its first miss.
    await page.goto(`${origin}/?seed=3&today=2026-01-01&games=1`);
    await log.waitFor(/^Lanefall: first frame at/);
    await page.waitForTimeout(1000);
    const click = async ([x, y]) => {
      const box = await page.locator('#lanefall').boundingBox();
      const scale = Math.min(box.width / layout.width, box.height / layout.height);
      await page.mouse.click(box.x + (box.width - layout.width * scale) / 2 + x * scale,
                             box.y + (box.height - layout.height * scale) / 2 + y * scale);
    };
    await click(at.homePlay);
    await page.waitForTimeout(1200);
    // The help of a first run: Escape closes it and goes on to the modes.
    await page.keyboard.press('Escape');
    await page.waitForTimeout(1800);
    await click(at.modeStandard);
    await page.waitForFunction(() => window.lanefallReport && window.lanefallReport.games.length === 1 &&
                               window.lanefallReport.games[0].end, null, { timeout: 60000 });
    const game = await page.evaluate(() => window.lanefallReport.games[0]);
    assert.equal(game.mode, 'Standard');
    assert.equal(game.end, 'miss');
  } finally {
    await browser.close();
  }
});

// Headless Chromium never hides a page by itself: what the browser says when a tab goes away.
const setHidden = (page, hidden) => page.evaluate((hidden) => {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);
const hitCount = (page) => page.evaluate(
  () => (window.lanefallReport && window.lanefallReport.games.length ? window.lanefallReport.games[0].hits.length : 0));
const hitsAbove = (page, n, timeout) => page.waitForFunction(
  (n) => window.lanefallReport && window.lanefallReport.games.length > 0 &&
         window.lanefallReport.games[0].hits.length > n, n, { timeout });

test('a hidden page stands still; back, the game waits behind the pause panel and counts 3-2-1', async () => {
  const browser = await launch(true);
  try {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    const log = watchConsole(page);
    await page.goto(`${origin}/?seed=3&bot=perfect&start=Standard&report=-`);
    await log.waitFor(/^Lanefall: first frame at/);
    await hitsAbove(page, 1, 60000);
    // A phone runs no frame while the page is hidden: the game hears of the hiding and the
    // return in one frame, and still pauses.
    await page.evaluate(() => {
      for (const hidden of [true, false]) {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
        document.dispatchEvent(new Event('visibilitychange'));
      }
    });
    await page.waitForFunction(() => window.lanefallReport.pause === 'panel', null, { timeout: 10000 });
    await page.keyboard.press('p');
    await page.waitForFunction(() => window.lanefallReport.pause === '', null, { timeout: 10000 });

    await setHidden(page, true);
    await page.waitForTimeout(300);
    const before = await hitCount(page);
    await page.waitForTimeout(2000);
    assert.equal(await hitCount(page), before, 'the game went on while the page was hidden');
    await setHidden(page, false);
    await page.waitForFunction(() => window.lanefallReport.pause === 'panel', null, { timeout: 10000 });
    await page.waitForTimeout(1000);
    assert.equal(await hitCount(page), before, 'the game went on behind the pause panel');
    // The player goes on: the count runs down before the notes move.
    const counts = page.evaluate(() => new Promise((resolve) => {
      const seen = [];
      const look = () => {
        const pause = window.lanefallReport.pause;
        if (seen[seen.length - 1] !== pause) seen.push(pause);
        if (pause === '') resolve(seen);
        else requestAnimationFrame(look);
      };
      look();
    }));
    await page.keyboard.press('p');
    assert.deepEqual(await counts, ['panel', '3', '2', '1', '']);
    await hitsAbove(page, before, 15000);
  } finally {
    await browser.close();
  }
});

test('one tab keeps the data: a second plays with its records in memory and says so', async () => {
  const browser = await launch(true);
  try {
    const context = await browser.newContext(phone);
    const first = await context.newPage();
    const firstLog = watchConsole(first);
    await first.goto(`${origin}/?seed=3&today=2026-01-01`);
    await firstLog.waitFor(/^Lanefall: first frame at/);

    const second = await context.newPage();
    const secondLog = watchConsole(second);
    await second.goto(`${origin}/?seed=3&today=2026-01-01`);
    await secondLog.waitFor(/^Lanefall: the game is open in another tab; this one keeps its records in memory$/);
    await secondLog.waitFor(/^error: Progress cannot be saved: the game is open in another tab/);
    await secondLog.waitFor(/^Lanefall: first frame at/);
    // A first run's Play shows the help and counts it as seen: a record, kept in memory only.
    await second.waitForTimeout(1000);
    await tap(second, at.homePlay);
    await second.waitForTimeout(1500);
    assert.ok(!(await second.evaluate(() => window.lanefallModule.FS.analyzePath('/data/settings.json').exists)),
              'the second tab wrote its records');
    assert.ok(!firstLog.lines.some((l) => /another tab/.test(l)), 'the first tab gave the data up');

    // The first tab's library changes reach IndexedDB as they are made, as a song is added:
    // a hidden folder written, then renamed into place.
    await first.evaluate(() => {
      const FS = window.lanefallModule.FS;
      FS.mkdirTree('/data/songs/.Tune.part');
      FS.writeFile('/data/songs/.Tune.part/song.json', '{"title":"Tune"}');
      FS.rename('/data/songs/.Tune.part', '/data/songs/Tune');
    });
    await first.waitForFunction(() => {
      const data = window.lanefallModule.lanefallData;
      return !data.busy && (data.kept || 0) > 0;
    });
    await second.close();
    await first.close();

    // What a fresh tab finds: the first tab's song, none of the second's records.
    const third = await context.newPage();
    const thirdLog = watchConsole(third);
    await third.goto(`${origin}/?seed=3&today=2026-01-01`);
    await thirdLog.waitFor(/^Lanefall: first frame at/);
    const found = await third.evaluate(() => {
      const FS = window.lanefallModule.FS;
      let settings = null;
      try { settings = JSON.parse(new TextDecoder().decode(FS.readFile('/data/settings.json'))); } catch (e) {}
      return { settings, song: FS.analyzePath('/data/songs/Tune/song.json').exists };
    });
    assert.ok(found.song, 'the library change was not kept');
    assert.ok(!found.settings || found.settings.OKTuto === undefined, 'the second tab wrote its records');
    assert.ok(!thirdLog.lines.some((l) => /another tab/.test(l)), 'the lock outlived its tab');
  } finally {
    await browser.close();
  }
});

test('installed and offline: the manifest, and the game and a song it played with no server', async () => {
  // A server of its own, stopped halfway: its origin is this test's alone.
  const own = await serve(buildDir);
  const at = `http://127.0.0.1:${own.address().port}`;
  const browser = await launch(true);
  try {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    const log = watchConsole(page);
    const url = `${at}/?seed=3&bot=perfect&start=Standard&report=-`;
    await page.goto(url);
    await log.waitFor(/^Lanefall: first frame at/);
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel=manifest]');
      const m = await (await fetch(link.href)).json();
      const icons = await Promise.all(m.icons.map(async (i) => (await fetch(i.src)).headers.get('content-type')));
      return { ...m, iconTypes: icons };
    });
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.orientation, 'portrait');
    assert.ok(manifest.name && manifest.theme_color && manifest.start_url);
    assert.ok(manifest.icons.some((i) => i.sizes === '512x512'));
    assert.deepEqual([...new Set(manifest.iconTypes)], ['image/png']);
    await hitsAbove(page, 0, 60000);
    const song = await page.evaluate(() => window.lanefallReport.games[0].songs[0].name);
    // Kept once the worker runs: the song played, with the menu music.
    await page.waitForFunction(async (song) => {
      if (!navigator.serviceWorker.controller) return false;
      const kept = [];
      for (const name of await caches.keys())
        kept.push(...(await (await caches.open(name)).keys()).map((r) => r.url));
      return [song, 'MenuDawn', 'MenuDusk'].every((s) => kept.some((u) => u.endsWith(`/lazy/audio/clips/${s}.ogg`)));
    }, song, { timeout: 30000, polling: 250 });

    own.closeAllConnections();
    await new Promise((resolve) => own.close(resolve));
    log.lines.length = 0;
    await page.goto(url);
    await log.waitFor(/^Lanefall: first frame at/);
    await hitsAbove(page, 1, 60000);
    const again = await page.evaluate(() => window.lanefallReport.games[0].songs[0].name);
    assert.equal(again, song);
    assert.ok(!log.lines.some((l) => l.startsWith('pageerror')), log.lines.join('\n'));
  } finally {
    await browser.close();
    own.closeAllConnections();
    own.close();
  }
});

test('the server sends each file compressed as the browser asks', async () => {
  const get = (name, encoding) => fetch(`${origin}/${name}`, { headers: encoding ? { 'accept-encoding': encoding } : {} });
  const raw = Buffer.from(await (await get('lanefall.wasm', 'identity')).arrayBuffer());
  const cases = [['br', 'br'], ['gzip, deflate', 'gzip'], ['gzip;q=0, br', 'br'], ['identity', null]];
  for (const [asked, sent] of cases) {
    const response = await get('lanefall.wasm', asked);
    assert.equal(response.headers.get('content-encoding'), sent, asked);
    assert.equal(response.headers.get('content-type'), 'application/wasm', asked);
    // fetch takes the encoding off: the bytes are the file's.
    assert.ok(Buffer.from(await response.arrayBuffer()).equals(raw), asked);
  }
  assert.equal((await get('lanefall.wasm%', 'br')).status, 400);
  assert.equal((await get('../package.json', 'br')).status, 404);
});

test('without the autoplay flag the sound starts on the first tap', async () => {
  const browser = await launch(false);
  try {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    const log = watchConsole(page);
    // No page.evaluate before the tap: it would count as a gesture.
    await page.goto(`${origin}/?seed=3`);
    await log.waitFor(/^Lanefall: first frame at/);
    await log.waitFor(/^Lanefall: audio suspended$/);
    await page.waitForTimeout(1000);
    assert.ok(!log.lines.includes('Lanefall: audio running'), 'the sound started before a gesture');
    await tap(page, at.homePlay);
    // On a phone only the tap's end may start the sound (Chromium also honours emscripten's
    // own resume on touchstart, which phones refuse).
    await log.waitFor(/^Lanefall: resuming the sound on (pointerup|touchend)$/, 10000);
    await log.waitFor(/^Lanefall: audio running$/, 10000);
  } finally {
    await browser.close();
  }
});

test('under node the web build reports what the native build reports, byte for byte', { skip: !process.env.LANEFALL_NATIVE }, () => {
  const runs = [
    ['--seed', '3', '--bot', 'sloppy', '--games', '2'],
    ['--seed', '7', '--bot', 'perfect', '--frames', '3000'],
  ];
  for (const run of runs) {
    const args = ['--headless', '--today', '2026-01-01', '--report', '-', ...run];
    const data = fs.mkdtempSync(path.join(os.tmpdir(), 'lanefall-native-'));
    const native = execFileSync(path.resolve(process.env.LANEFALL_NATIVE), [...args, '--data-dir', data],
                                { stdio: ['ignore', 'pipe', 'ignore'] });
    fs.rmSync(data, { recursive: true, force: true });
    const web = execFileSync('node', ['--no-experimental-fetch', 'lanefall.js', ...args, '--data-dir', '/data'],
                             { cwd: buildDir, stdio: ['ignore', 'pipe', 'ignore'] });
    assert.ok(native.length > 0 && JSON.parse(native).games.length > 0, run.join(' '));
    assert.ok(web.equals(native), `the reports differ for ${run.join(' ')}`);
  }
});
