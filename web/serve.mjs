// A small static server for the browser build (scripts/web serve) and its tests: the files of one
// folder, nothing outside it, with the types browsers insist on (application/wasm for streaming
// compilation, the manifest's own). Only GET and HEAD.
//
//   node web/serve.mjs FOLDER [PORT] [HOST]
import {createServer} from 'node:http';
import {createReadStream, statSync} from 'node:fs';
import {extname, join, resolve, sep} from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

// The file a request names inside `root`, or null: no escaping the folder, no hidden files.
export function fileFor(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  if (path.endsWith('/')) path += 'index.html';
  const full = resolve(root, '.' + path);
  const base = resolve(root);
  if (full !== base && !full.startsWith(base + sep)) return null;
  if (full.slice(base.length).split(sep).some((part) => part.startsWith('.'))) return null;
  return full;
}

// Starts serving `root`; resolves to the listening server. `extra(req, res)` may answer a request
// first (and return true).
export function serve({root, port = 8080, host = '127.0.0.1', headers = {}, extra = null}) {
  const server = createServer((req, res) => {
    if (extra && extra(req, res)) return;
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, {Allow: 'GET, HEAD'}).end();
      return;
    }
    const file = fileFor(root, req.url);
    let info = null;
    try {
      info = file && statSync(file);
    } catch {
      info = null;
    }
    if (!info || !info.isFile()) {
      res.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
      'Content-Length': info.size,
      // Each start asks whether the build changed; the service worker keeps the copy for offline play.
      'Cache-Control': 'no-cache',
      ...headers,
    });
    if (req.method === 'HEAD') {
      res.end();
      return;
    }
    createReadStream(file).pipe(res);
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => ok(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [root = 'build/web', port = '8080', host = '127.0.0.1'] = process.argv.slice(2);
  serve({root: join(root), port: Number(port), host}).then(
    (server) => {
      const at = server.address();
      console.log(`Serving ${root} on http://${host === '0.0.0.0' ? '<this machine>' : at.address}:${at.port}/`);
    },
    (e) => {
      console.error(`web/serve.mjs: cannot serve on ${host}:${port}: ${e.message}`);
      process.exit(1);
    });
}
