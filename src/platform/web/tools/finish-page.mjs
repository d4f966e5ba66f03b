// The last step of the page's build: the service worker with the names and versions of what it
// keeps, and a Brotli and a gzip copy beside each file that compresses, for servers that send
// them as they are (./scripts/web). node finish-page.mjs BUILD_DIR SW_TEMPLATE SCENE
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [dir, template, scene] = process.argv.slice(2);
if (!dir || !template || !scene) {
  console.error('usage: node finish-page.mjs BUILD_DIR SW_TEMPLATE SCENE');
  process.exit(2);
}

// The menu music of the first scene: either track may be the one a start plays, offline too.
function menuMusic(node) {
  if (Array.isArray(node)) return node.flatMap(menuMusic);
  if (!node || typeof node !== 'object') return [];
  return Object.entries(node).flatMap(([key, value]) =>
    key === 'MusicOnMenu' && Array.isArray(value) ? value : menuMusic(value));
}
const startClips = menuMusic(JSON.parse(fs.readFileSync(scene, 'utf8')))
  .map((clip) => `lazy/${clip}.ogg`).filter((name) => fs.existsSync(path.join(dir, name)));

const game = ['index.html', 'lanefall.js', 'lanefall.wasm', 'lanefall.data', 'DejaVuSans.ttf',
              'manifest.webmanifest', 'icons/128.png', 'icons/256.png', 'icons/512.png'];
function files(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(folder, e.name);
    return e.isDirectory() ? files(p) : [p];
  }).sort();
}
function version(names) {
  const hash = crypto.createHash('sha256');
  for (const name of names) {
    hash.update(path.relative(dir, name));
    hash.update(fs.readFileSync(name));
  }
  return hash.digest('hex').slice(0, 16);
}

const sw = fs.readFileSync(template, 'utf8')
  .replace('@GAME_FILES@', JSON.stringify(game))
  .replace('@START_SONGS@', JSON.stringify(startClips))
  .replace('@GAME_VERSION@', version(game.map((name) => path.join(dir, name))))
  .replace('@SONGS_VERSION@', version(files(path.join(dir, 'lazy'))));
fs.writeFileSync(path.join(dir, 'sw.js'), sw);

// OGG and PNG are compressed already.
for (const name of [...game, 'sw.js'].filter((n) => !n.endsWith('.png'))) {
  const file = path.join(dir, name);
  const bytes = fs.readFileSync(file);
  const br = zlib.brotliCompressSync(bytes, { params: {
    [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
    [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
  } });
  fs.writeFileSync(file + '.br', br);
  fs.writeFileSync(file + '.gz', zlib.gzipSync(bytes, { level: 9 }));
}
