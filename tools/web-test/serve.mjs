// A static file server for the built page (build/web). Used by ./scripts/web and the browser
// tests: node serve.mjs DIR [--host ADDR] [--port N] prints the address it listens on.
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
};

// Serves `root` on host:port (0: any free port); resolves to the listening server.
export function serve(root, host = '127.0.0.1', port = 0) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let file = path.normalize(path.join(base, decodeURIComponent(url.pathname)));
    if (file !== base && !file.startsWith(base + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.stat(file, (err, st) => {
      if (!err && st.isDirectory()) file = path.join(file, 'index.html');
      fs.readFile(file, (readErr, bytes) => {
        if (readErr) {
          res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
          return;
        }
        res.writeHead(200, {
          'content-type': types[path.extname(file)] || 'application/octet-stream',
          'cache-control': 'no-cache',
        });
        res.end(bytes);
      });
    });
  });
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
