import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startServer } from '../support/browser.mjs';
import { enforcePolicy } from '../support/policy.mjs';

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  await enforcePolicy(browser.context);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

test('the application page loads its vendor scripts and its own script without an error', async () => {
  const opened = await openPage(browser, `${server.origin}/ewc_dashboard.html`);
  const { page } = opened;
  assert.equal(await page.evaluate(() => typeof window.Chart), 'function');
  assert.equal(await page.evaluate(() => typeof window.Papa), 'object');
  assert.match(await page.textContent('.brand-text'), /Qiro Vantor/);
  // The page's own script ran: it put the welcome state on the body.
  assert.equal(await page.evaluate(() => document.body.classList.contains('wel-home')), true);
  await opened.screenshot('page-loads');
  assert.deepEqual(await opened.finish(), []);
});

test('the page opens in a plain browser, without the native host, without an error', async () => {
  const opened = await openPage(browser, `${server.origin}/ewc_dashboard.html`, { bridge: false });
  assert.equal(await opened.page.evaluate(() => typeof window.__QV_NATIVE__), 'undefined');
  assert.equal(await opened.page.evaluate(() => document.body.classList.contains('wel-home')), true);
  assert.deepEqual(await opened.finish(), []);
});
