import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launchBrowser, openPage } from '../support/browser.mjs';
import { startFixture } from '../support/fixture.mjs';

let fixture;
let browser;
before(async () => {
  fixture = await startFixture({ entry: path.resolve('tests/page/browser/fixtures/core_fixture.js') });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await fixture?.close();
});

test('the welcome state lasts until a source loads a session, and a refused document keeps it', async () => {
  const opened = await openPage(browser, fixture.url);
  const { page } = opened;
  const home = () => page.evaluate(() => document.body.classList.contains('wel-home'));
  assert.equal(await home(), true);
  assert.match((await page.evaluate(() => window.__fixture.session.load('pas une séance'))).error, /Séance illisible/);
  assert.equal(await home(), true);
  assert.deepEqual(await page.evaluate(() => window.__fixture.session.load({ race: { name: 'Suzuka 8 Hours' } })), { ok: true });
  assert.equal(await home(), false);
  assert.deepEqual(await opened.finish(), []);
});
