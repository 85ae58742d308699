// Serves a small test page and one of our modules bundled for it, on 127.0.0.1
// under the strict stand-in policy, for tests of the page's core modules in a
// real browser with real events (the application page bundles only what its
// features use, and offers no hooks to tests).
import { build } from 'esbuild';
import http from 'node:http';
import { STAND_IN_POLICY } from './policy.mjs';

// entry: a module path; body: the markup inside <body> (before the script); head:
// markup for <head> (a style element, say).
export async function startFixture({ entry, body = '', head = '' }) {
  const bundled = await build({
    entryPoints: [entry], bundle: true, format: 'iife', write: false, target: ['es2022'], logLevel: 'silent',
  });
  const script = bundled.outputFiles[0].text;
  const page = `<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8"><title>fixture</title>${head}</head>`
    + `<body>${body}<script src="fixture.js"></script></body></html>`;
  const server = http.createServer((request, response) => {
    const { pathname } = new URL(request.url, 'http://127.0.0.1');
    if (pathname === '/' || pathname === '/fixture.html') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'content-security-policy': STAND_IN_POLICY });
      response.end(page);
    } else if (pathname === '/fixture.js') {
      response.writeHead(200, { 'content-type': 'text/javascript; charset=utf-8' });
      response.end(script);
    } else {
      response.writeHead(404).end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/fixture.html`, close: () => new Promise((r) => server.close(r)) };
}

// Collects the console warnings of a page (the problem buffer writes there).
export function collectWarnings(page) {
  const warnings = [];
  page.on('console', (message) => {
    if (message.type() === 'warning') warnings.push(message.text());
  });
  return warnings;
}
