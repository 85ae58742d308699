// The content-security policy as the real web view applies it to the page served from
// the embedded asset table: what the answers carry, which scripts run, which styles
// apply and where the page may connect.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { webDir } from './support/program.mjs';
import { installRecorder, takeRecord } from './support/page.mjs';
import { startSession } from './support/webdriver.mjs';

const PAGE = 'ewc_dashboard.html';

function filesUnder(folder, base = folder) {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    return entry.isDirectory() ? filesUnder(full, base) : [path.relative(base, full).split(path.sep).join('/')];
  });
}

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('base64');
const scriptFiles = filesUnder(webDir).filter((file) => file.endsWith('.js')).sort();

let session;
before(async () => {
  session = await startSession();
  await installRecorder(session);
});
after(async () => {
  await session?.close();
});

// The answer the web view gets for each path, as the page's own fetch sees it: status,
// the policy header (null when absent) and the SHA-256 of the body.
function fetchFromPage(paths) {
  return session.executeAsync(`
    const [paths, done] = arguments;
    const base64 = (buffer) => btoa(String.fromCharCode(...new Uint8Array(buffer)));
    Promise.all(paths.map(async (path) => {
      const response = await fetch(path);
      const digest = await crypto.subtle.digest('SHA-256', await response.arrayBuffer());
      return { path, status: response.status, policy: response.headers.get('content-security-policy'),
        sha256: base64(digest) };
    })).then(done, (error) => done(String(error)));`, [paths]);
}

async function pagePolicy() {
  const [answer] = await fetchFromPage([PAGE]);
  return answer.policy;
}

test('the page answer carries the policy, admitting each script file by its hash; script answers carry none', async () => {
  const answers = await fetchFromPage([PAGE, ...scriptFiles]);
  assert.deepEqual(answers.slice(1), scriptFiles.map((file) => ({
    path: file, status: 200, policy: null, sha256: sha256(fs.readFileSync(path.join(webDir, file))),
  })));
  const [page] = answers;
  assert.equal(page.status, 200);
  const directives = page.policy.split('; ');
  const scriptSrc = directives.find((directive) => directive.startsWith('script-src ')).split(' ').slice(1);
  // The page has no inline script of its own, so the hashes are the files' alone.
  assert.deepEqual({ first: scriptSrc[0], hashes: scriptSrc.slice(1).sort() },
    { first: "'self'", hashes: scriptFiles.map((file) => `'sha256-${sha256(fs.readFileSync(path.join(webDir, file)))}'`).sort() });
  assert.ok(directives.includes("style-src 'self' 'unsafe-inline'"), page.policy);

  // What ran: the vendor files and the page's bundle (the only script that sets the
  // welcome state), and nothing inline.
  assert.deepEqual(await session.execute(`return {
    scripts: [...document.scripts].map((script) => script.getAttribute('src')),
    chart: typeof window.Chart, papa: typeof window.Papa?.parse, welcome: document.body.classList.contains('wel-home') }`),
  { scripts: ['vendor/chart.umd.min.js', 'vendor/papaparse.min.js', 'app.js'], chart: 'function', papa: 'function', welcome: true });
  assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
});

// Known fault: the scheme handler hands WebKit each answer's type apart from its
// headers, so the type steers the loader but a fetch sees no Content-Type, and a Blob
// read from the answer has no type either.
test('each answer tells the page its type', async () => {
  const cases = [
    [PAGE, 'text/html'],
    ['app.js', 'text/javascript'],
    ['brand/qiro-mark.svg', 'image/svg+xml'],
    ['no-such-asset.js', 'text/plain'],
  ];
  const types = await session.executeAsync(`
    const [paths, done] = arguments;
    Promise.all(paths.map(async (path) => {
      const response = await fetch(path);
      return [path, response.headers.get('content-type'), (await response.blob()).type];
    })).then(done, (error) => done(String(error)));`, [cases.map(([file]) => file)]);
  assert.deepEqual(types, cases.map(([file, type]) => [file, type, type]));
});

test('an inline script runs only when the policy holds its hash', async () => {
  // Each case would replace window.Papa if it ran. An inline copy of a script file is
  // admitted by that file's hash; one byte more, or an event-handler attribute, is not.
  const cases = [
    { name: 'a script element holding a script file exactly', kind: 'element', append: '', runs: true },
    { name: 'the same text with one byte more', kind: 'element', append: '\n', runs: false, directive: 'script-src-elem' },
    { name: 'an event-handler attribute', kind: 'attribute', runs: false, directive: 'script-src-attr' },
  ];
  const policy = await pagePolicy();
  for (const { name, kind, append, runs, directive } of cases) {
    const ran = await session.executeAsync(`
      const [kind, append, done] = arguments;
      const before = window.Papa;
      fetch('vendor/papaparse.min.js').then((response) => response.text()).then((text) => {
        if (kind === 'element') {
          const script = document.createElement('script');
          script.textContent = text + append;
          document.head.append(script);
          script.remove();
        } else {
          const button = document.createElement('button');
          button.setAttribute('onclick', 'window.Papa = {}');
          document.body.append(button);
          button.click();
          button.remove();
        }
        // Violations are reported in a task of their own.
        setTimeout(() => done(window.Papa !== before), 200);
      });`, [kind, append ?? '']);
    const { violations, problems } = await takeRecord(session);
    assert.deepEqual({ ran, violations, problems }, {
      ran: runs,
      violations: runs ? [] : [{ kind: 'violation', directive, blocked: 'inline', disposition: 'enforce', policy }],
      problems: [],
    }, name);
  }
});

test('inline styles apply: the page\'s style element and attributes, and ones added at run time', async () => {
  const applied = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const style = document.createElement('style');
    style.textContent = '#qv-style-probe { width: 37px; }';
    document.head.append(style);
    const probe = document.createElement('div');
    probe.id = 'qv-style-probe';
    probe.setAttribute('style', 'height: 23px; position: absolute');
    document.body.append(probe);
    const computed = getComputedStyle(probe);
    const result = {
      added: [computed.width, computed.height],
      // The shipped style element sets the page's font; the terms gate, laid out as a
      // flex column by its class, is hidden by its own style attribute alone.
      page: [getComputedStyle(document.body).fontFamily.split(',')[0],
        getComputedStyle(document.getElementById('eulaGate')).display],
    };
    probe.remove();
    style.remove();
    setTimeout(() => done(result), 200);`);
  assert.deepEqual(applied, { added: ['37px', '23px'], page: ['Archivo', 'none'] });
  assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
});

test('the page connects to its own origin and to no other host', async () => {
  let connections = 0;
  const server = http.createServer((request, response) => response.end('reached'));
  server.on('connection', () => { connections += 1; });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const other = `127.0.0.1:${server.address().port}`;
  try {
    const cases = [
      { url: 'app.js', via: 'fetch', reached: true },
      { url: `http://${other}/probe`, via: 'fetch', reached: false },
      { url: `ws://${other}/probe`, via: 'websocket', reached: false },
    ];
    const policy = await pagePolicy();
    for (const { url, via, reached } of cases) {
      const outcome = await session.executeAsync(`
        const [url, via, done] = arguments;
        const settle = (value) => setTimeout(() => done(value), 200);
        if (via === 'fetch') {
          fetch(url).then((response) => settle(response.status === 200), () => settle(false));
        } else {
          try {
            const socket = new WebSocket(url);
            socket.onopen = () => { socket.close(); settle(true); };
            socket.onerror = () => settle(false);
          } catch (error) {
            settle(false);
          }
        }`, [url, via]);
      const { violations, problems } = await takeRecord(session);
      assert.deepEqual({ outcome, violations, problems }, {
        outcome: reached,
        violations: reached ? [] : [{ kind: 'violation', directive: 'connect-src', blocked: url, disposition: 'enforce', policy }],
        problems: [],
      }, `${via} ${url}`);
    }
    assert.equal(connections, 0, 'the host outside connect-src was reached');
  } finally {
    server.close();
  }
});
