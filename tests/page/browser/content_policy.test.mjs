// The content-security policy as the program serves it, enforced by Chromium: pages
// come from the asset server (the program's own table and serving code), so these
// check the real policy text and the build's script hashes, not a copy of them.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser, openPage, startServer } from '../support/browser.mjs';

// A page written with CRLF line breaks and non-ASCII text, so its inline script's
// hash only matches if the build hashed what the browser's parser hands over.
const POLICY_PAGE = [
  '<!DOCTYPE html>',
  '<html lang="fr"><head><meta charset="utf-8"><title>Politique</title>',
  '<style>#styled { color: rgb(1, 2, 3); }</style>',
  '<script>',
  "  window.hashedRan = 'équipe prête';",
  '</script>',
  '</head><body>',
  '<p id="styled">stylé</p><p id="attribute" style="color: rgb(4, 5, 6)">en ligne</p>',
  '<script src="probe.js"></script>',
  '</body></html>',
  '',
].join('\r\n');

let folder;
let fixture;
let real;
let browser;
before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-policy-'));
  fs.writeFileSync(path.join(folder, 'policy.html'), POLICY_PAGE);
  fs.writeFileSync(path.join(folder, 'probe.js'), 'window.probeRan = true;\n');
  fixture = await startServer(folder);
  real = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await fixture?.close();
  await real?.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

test('HTML answers carry the policy with every script hash; scripts carry none', async () => {
  const page = await fetch(`${real.origin}/ewc_dashboard.html`);
  const policy = page.headers.get('content-security-policy');
  assert.equal(page.headers.get('content-type'), 'text/html');
  assert.match(policy, /^default-src 'self'; script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+; style-src 'self' 'unsafe-inline'; /);
  assert.equal(policy.split('; ').length, 9);
  const script = await fetch(`${real.origin}/app.js`);
  assert.equal(script.headers.get('content-type'), 'text/javascript');
  assert.equal(script.headers.get('content-security-policy'), null);
  const missing = await fetch(`${real.origin}/nowhere.js`);
  assert.equal(missing.status, 500);
  assert.equal(await missing.text(), 'asset not found: nowhere.js');
});

test('a hashed inline script runs and inline styles apply', async () => {
  const opened = await openPage(browser, `${fixture.origin}/policy.html`, { bridge: false });
  const { page } = opened;
  assert.equal(await page.evaluate(() => window.hashedRan), 'équipe prête');
  assert.equal(await page.evaluate(() => window.probeRan), true);
  const colour = (id) => page.evaluate((i) => getComputedStyle(document.getElementById(i)).color, id);
  assert.equal(await colour('styled'), 'rgb(1, 2, 3)');
  assert.equal(await colour('attribute'), 'rgb(4, 5, 6)');
  await opened.screenshot('content-policy');
  assert.deepEqual(await opened.finish(), []);
});

test('an inline script without a hash is refused and reported', async () => {
  const opened = await openPage(browser, `${fixture.origin}/policy.html`, { bridge: false });
  const { page } = opened;
  await page.evaluate(() => {
    const script = document.createElement('script');
    script.textContent = 'window.unhashedRan = true;';
    document.body.append(script);
  });
  await page.waitForFunction(() => window.__qvViolations.length > 0);
  assert.equal(await page.evaluate(() => window.unhashedRan), undefined);
  const problems = await opened.finish();
  assert.ok(problems.some((p) => /^policy violation: script-src-elem inline$/.test(p)), problems.join('\n'));
  assert.ok(problems.every((p) => /script|inline/i.test(p)), problems.join('\n'));
});

test('a request to a host outside connect-src is blocked, our own origin is not', async () => {
  const opened = await openPage(browser, `${fixture.origin}/policy.html`, { bridge: false });
  const { page } = opened;
  assert.equal(await page.evaluate(() => fetch('probe.js').then((r) => r.status)), 200);
  const outcome = await page.evaluate(() =>
    fetch('https://live-timing.blocked.invalid/classement').then(() => 'fetched', (error) => error.name));
  assert.equal(outcome, 'TypeError');
  await page.waitForFunction(() => window.__qvViolations.length > 0);
  const problems = await opened.finish();
  assert.ok(problems.some((p) => p === 'policy violation: connect-src https://live-timing.blocked.invalid/classement'),
    problems.join('\n'));
});
