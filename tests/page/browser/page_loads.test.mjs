import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startServer } from '../support/browser.mjs';

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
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
  assert.match(await page.textContent('#app'), /Qiro Vantor/);
  await opened.screenshot('page-loads');
  assert.deepEqual(await opened.finish(), []);
});
