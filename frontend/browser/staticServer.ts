import { createServer, type Server } from 'node:http';
import { readFile } from 'node:fs/promises';
import type { AddressInfo } from 'node:net';
import { extname, join, resolve, sep } from 'node:path';

const mimeTypes: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
};

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

async function readBelow(root: string, pathname: string): Promise<{ file: string; body: Buffer } | 'outside' | null> {
  const base = resolve(root);
  const file = resolve(join(base, pathname.endsWith('/') ? `${pathname}index.html` : pathname));
  if (file !== base && !file.startsWith(base + sep)) return 'outside';
  try {
    return { file, body: await readFile(file) };
  } catch {
    return null;
  }
}

/**
 * Serves `roots` on 127.0.0.1 at an ephemeral port, the first root holding a
 * path answering it; nothing outside the roots is reachable.
 */
export async function serveDirectory(...roots: string[]): Promise<StaticServer> {
  const server: Server = createServer(async (request, response) => {
    const pathname = decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname);
    for (const root of roots) {
      const found = await readBelow(root, pathname);
      if (found === 'outside') {
        response.writeHead(403).end();
        return;
      }
      if (!found) continue;
      const type = mimeTypes[extname(found.file)] ?? 'application/octet-stream';
      // The page reads the community's documents from another origin, as from a real community server.
      response
        .writeHead(200, { 'Content-Type': type, 'Content-Length': found.body.length, 'Access-Control-Allow-Origin': '*' })
        .end(found.body);
      return;
    }
    response.writeHead(404).end();
  });
  await new Promise<void>((ready, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', ready);
  });
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((done) => server.close(() => done())),
  };
}
