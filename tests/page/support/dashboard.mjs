// Serves the application page itself (its markup and stylesheet, byte for byte) with
// a test script in place of app.js: the page's real modules plus the few stand-ins a
// test drives (the championship's event lists, a loaded session). Everything else the
// page asks for comes from the built web folder. Served on 127.0.0.1 under the strict
// stand-in policy, or the program's own (shippedPolicy).
import { build } from 'esbuild';
import fs from 'node:fs';
import http from 'node:http';
import { after, before } from 'node:test';
import path from 'node:path';
import { buildDir, launchBrowser, startServer } from './browser.mjs';
import { STAND_IN_POLICY } from './policy.mjs';

const PAGE = path.resolve('frontend/ewc_dashboard.html');
const ENTRY = path.resolve('tests/page/browser/fixtures/dashboard_fixture.js');
const TYPES = { '.js': 'text/javascript', '.svg': 'image/svg+xml', '.png': 'image/png', '.woff2': 'font/woff2', '.ttf': 'font/ttf', '.json': 'application/json', '.html': 'text/html; charset=utf-8' };

// policy: the page's content-security policy (the strict stand-in by default);
// deployment: the deployment settings the build would write in (its hosts).
export async function startDashboard({ entry = ENTRY, policy = STAND_IN_POLICY, deployment = {} } = {}) {
  const bundled = await build({
    entryPoints: [entry], bundle: true, format: 'iife', write: false, target: ['es2022'], logLevel: 'silent',
    define: { __QV_DEPLOYMENT__: JSON.stringify(deployment) },
  });
  const script = bundled.outputFiles[0].text;
  const markup = fs.readFileSync(PAGE, 'utf8');
  if (!markup.includes('<script src="app.js"></script>')) throw new Error('the page no longer loads app.js');
  const page = markup.replace('<script src="app.js"></script>', '<script src="fixture.js"></script>');
  const web = path.join(buildDir, 'web');
  const server = http.createServer((request, response) => {
    const { pathname } = new URL(request.url, 'http://127.0.0.1');
    if (pathname === '/ewc_dashboard.html') {
      response.writeHead(200, { 'content-type': TYPES['.html'], 'content-security-policy': policy });
      response.end(page);
      return;
    }
    // A page of the origin that runs nothing, where a test prepares the storage.
    if (pathname === '/fixture-blank') {
      response.writeHead(200, { 'content-type': TYPES['.html'], 'content-security-policy': policy });
      response.end('<!doctype html><title>blank</title>');
      return;
    }
    if (pathname === '/fixture.js') {
      response.writeHead(200, { 'content-type': TYPES['.js'] });
      response.end(script);
      return;
    }
    const file = path.join(web, path.normalize(pathname).replace(/^([/\\])+/, ''));
    if (!file.startsWith(web + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end('not found');
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/ewc_dashboard.html`, close: () => new Promise((r) => server.close(r)) };
}

// The policy the program itself sends with the application page, as its asset table
// serves it (the configured hosts and the script hashes included): the fixture's own
// script comes from the same origin, which the policy admits.
export async function shippedPolicy() {
  const server = await startServer();
  try {
    const response = await fetch(`${server.origin}/ewc_dashboard.html`);
    await response.arrayBuffer();
    const policy = response.headers.get('content-security-policy');
    if (!policy) throw new Error('the program served its page without a policy');
    return policy;
  } finally {
    await server.close();
  }
}

// For a test file: the page served and a browser for the whole file, closed at its end.
// Gives {site, browser}, filled before the first test.
export function useDashboard({ permissions = [], entry = ENTRY } = {}) {
  const suite = {};
  before(async () => {
    suite.site = await startDashboard({ entry });
    suite.browser = await launchBrowser();
    if (permissions.length) await suite.browser.context.grantPermissions(permissions, { origin: new URL(suite.site.url).origin });
  });
  after(async () => {
    await suite.browser?.close();
    await suite.site?.close();
  });
  return suite;
}
