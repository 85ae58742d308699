// The update entry of the ⋯ menu: hidden in a build without an update key, shown by the
// script in one with a key; the menu's check tells the user when the program is up to
// date; the release notes the old build kept show once after the terms gate, as text.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage } from '../support/browser.mjs';
import { startDashboard } from '../support/dashboard.mjs';

const NATIVE = { startup_warnings: { value: [] }, app_version: { value: '4.1.1' }, 'plugin:updater|check': { value: null } };
let browser;
let keyless;
let keyed;
before(async () => {
  browser = await launchBrowser();
  keyless = await startDashboard();
  keyed = await startDashboard({ deployment: { updates: true } });
});
after(async () => {
  await browser?.close();
  await keyless?.close();
  await keyed?.close();
});

test('without a key the entry stays hidden; with one it shows and tells "up to date"', async () => {
  const plain = await openPage(browser, keyless.url, { answers: NATIVE, freshStorage: true });
  await plain.page.waitForSelector('#welcomeOverlay');
  await plain.page.waitForTimeout(300);
  assert.equal(await plain.page.isHidden('#updateBtn'), true);
  assert.deepEqual(await plain.finish(), []);

  const opened = await openPage(browser, keyed.url, { answers: NATIVE, freshStorage: true });
  const { page } = opened;
  await page.waitForSelector('#updateBtn:not([hidden])', { state: 'attached' });
  await page.click('#moreBtn');
  await page.click('#updateBtn');
  await page.waitForFunction(() => [...document.querySelectorAll('#toastStack .toast-title')].some((n) => n.textContent === 'Qiro Vantor est à jour'));
  assert.ok((await opened.calls()).some((call) => call.name === 'plugin:updater|check'));
  assert.deepEqual(await opened.finish(), []);
});

test('the kept release notes show once, as text, for the version that started', async () => {
  const notes = '<b>Nouveau</b> : relais\nligne 2';
  const first = await openPage(browser, keyed.url, { answers: NATIVE, freshStorage: true });
  await first.page.evaluate((text) => {
    localStorage.setItem('qv.updatePendingNotes', JSON.stringify({ version: '4.1.1', notes: text }));
    localStorage.setItem('qv.updateLastVersion', JSON.stringify('4.1.0'));
  }, notes);
  await first.page.reload();
  const box = first.page.locator('.release-notes.open');
  await box.waitFor();
  assert.equal(await box.locator('.modal-intro').textContent(), notes);
  assert.equal(await box.locator('b').count(), 0);
  await first.screenshot('update-release-notes');
  await box.locator('button').click();
  assert.deepEqual(await first.finish(), []);

  const again = await openPage(browser, keyed.url, { answers: NATIVE });
  await again.page.waitForSelector('#welcomeOverlay');
  await again.page.waitForTimeout(500);
  assert.equal(await again.page.locator('.release-notes').count(), 0);
  assert.deepEqual(await again.finish(), []);
});
