// Serves the web page's site on the loopback interface only, for
// `./run.sh --web` and the browser tests.
//
// Usage: node tools/serve-web.mjs SITE_DIR [PORT]   (PORT 0: any free port)
// Prints "http://127.0.0.1:PORT/" once it listens; exits 1 when the site is
// missing or the port is taken.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
};

export function serve(siteDir, port = 0) {
  const root = resolve(siteDir);
  const server = createServer(async (request, response) => {
    try {
      const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
      let file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root + sep)) throw new Error('outside the site');
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
                                'Cache-Control': 'no-cache' });
      response.end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found\n');
    }
  });
  return new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolvePromise(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [siteDir, port = '8112'] = process.argv.slice(2);
  if (!siteDir) {
    console.error('usage: node tools/serve-web.mjs SITE_DIR [PORT]');
    process.exit(2);
  }
  try {
    await stat(join(siteDir, 'index.html'));
  } catch {
    console.error(`serve-web: no site at ${siteDir} (tools/build-web.sh builds it)`);
    process.exit(1);
  }
  try {
    const server = await serve(siteDir, Number(port));
    console.log(`The H-112 is at http://127.0.0.1:${server.address().port}/`);
  } catch (error) {
    console.error(`serve-web: cannot listen on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  }
}
