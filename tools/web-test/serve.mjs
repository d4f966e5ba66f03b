// A static file server for the built page (build/web). Used by ./scripts/web and the browser
// tests: node serve.mjs DIR [--host ADDR] [--port N] prints the address it listens on.
// A file's Brotli or gzip copy beside it (NAME.br, NAME.gz, made by the build) goes out in its
// place to a browser that takes it, with the matching Content-Encoding.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.ogg': 'audio/ogg',
  '.png': 'image/png',
  '.ttf': 'font/ttf',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};
// Brotli first: it is the smaller.
const encodings = [['br', '.br'], ['gzip', '.gz']];

// The encodings a request's Accept-Encoding takes (a q of 0 refuses one).
function accepted(header) {
  const taken = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => /^\s*q=([0-9.]+)/.exec(p)).find((m) => m);
    if (name && !(q && Number(q[1]) === 0)) taken.add(name);
  }
  return taken;
}

// Serves `root` on host:port (0: any free port); resolves to the listening server. `hold`
// ({ NAME: ms }) holds the answers for those files that long (the benches' self-tests).
export function serve(root, host = '127.0.0.1', port = 0, hold = {}) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const name = path.basename(new URL(req.url, 'http://x').pathname) || 'index.html';
    if (hold[name] > 0) setTimeout(() => answer(req, res), hold[name]);
    else answer(req, res);
  });
  const answer = (req, res) => {
    let file;
    try {
      file = path.normalize(path.join(base, decodeURIComponent(new URL(req.url, 'http://x').pathname)));
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (file !== base && !file.startsWith(base + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.stat(file, (err, st) => {
      if (!err && st.isDirectory()) file = path.join(file, 'index.html');
      const taken = accepted(req.headers['accept-encoding']);
      const choices = encodings.filter(([name]) => taken.has(name))
        .map(([name, suffix]) => [name, file + suffix]);
      choices.push([null, file]);
      const send = (i) => {
        const [encoding, source] = choices[i];
        fs.stat(source, (statErr, info) => {
          if (statErr || !info.isFile()) {
            if (i + 1 < choices.length) return send(i + 1);
            res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
            return;
          }
          const modified = new Date(Math.floor(info.mtimeMs / 1000) * 1000);
          const headers = {
            'content-type': types[path.extname(file)] || 'application/octet-stream',
            'cache-control': 'no-cache',
            'last-modified': modified.toUTCString(),
            vary: 'accept-encoding',
          };
          const since = Date.parse(req.headers['if-modified-since'] || '');
          if (!Number.isNaN(since) && modified.getTime() <= since) {
            res.writeHead(304, headers).end();
            return;
          }
          if (encoding) headers['content-encoding'] = encoding;
          headers['content-length'] = info.size;
          res.writeHead(200, headers);
          if (req.method === 'HEAD') return res.end();
          fs.createReadStream(source).on('error', () => res.destroy()).pipe(res);
        });
      };
      send(0);
    });
  };
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let root = null, host = '127.0.0.1', port = 8080;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--host') host = args[++i];
    else if (args[i] === '--port') port = Number(args[++i]);
    else root = args[i];
  }
  if (!root) {
    console.error('usage: node serve.mjs DIR [--host ADDR] [--port N]');
    process.exit(2);
  }
  const server = await serve(root, host, port);
  const at = server.address();
  // Listening everywhere: the addresses a phone on the same network can open.
  const hosts = at.address === '0.0.0.0' || at.address === '::'
    ? Object.values(os.networkInterfaces()).flat()
        .filter((i) => i && i.family === 'IPv4').map((i) => i.address)
    : [at.address];
  for (const h of hosts)
    console.log(`Lanefall is served at http://${h.includes(':') ? `[${h}]` : h}:${at.port}/`);
  console.log('Ctrl+C stops.');
}
