// What the page tells the user at start (start-up warnings, a data file restored from
// its backup, storage that is unavailable or full), and how secondary windows share
// the storage without writing to it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const WARNINGS = [
  'migration de stock.json impossible : Permission denied (os error 13)',
  "récupération des réglages de l'ancienne version incomplète : copie Local Storage : disque plein",
];
const ANSWERS = { app_version: { value: '4.1.0' }, startup_warnings: { value: WARNINGS } };

const suite = useDashboard();

const toastTexts = (page) => page.evaluate(() => [...document.querySelectorAll('#toastStack .toast')]
  .map((toast) => [toast.querySelector('.toast-title').textContent, toast.querySelector('.toast-msg')?.textContent ?? '']));
const callsOf = async (opened, name) => (await opened.calls()).filter((call) => call.name === name);

test('start-up warnings are asked once, wait for the terms gate, then show and stay in the problem buffer', async () => {
  const opened = await openPage(suite.browser, `${suite.site.url}?gate=1`, { answers: ANSWERS });
  const { page } = opened;
  await page.waitForFunction((count) => __fixture.problems().filter((text) => text.includes('impossible') || text.includes('incomplète')).length === count, WARNINGS.length);
  assert.deepEqual(await toastTexts(page), [], 'nothing shows under the gate');
  await page.evaluate(() => { document.getElementById('eulaGate').style.display = 'none'; });
  await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast').length === 2);
  assert.deepEqual(await toastTexts(page), WARNINGS.map((text) => ['Avertissement au démarrage', text]));
  await page.evaluate(() => window.__qvFake.emit('storage-recovered', 'live_backup.json'));
  await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast').length === 3);
  assert.deepEqual((await toastTexts(page)).at(-1),
    ['Fichier de données restauré', 'live_backup.json était endommagé ou manquant : sa copie de secours a été reprise.']);
  assert.ok((await page.evaluate(() => __fixture.problems())).some((text) => text.includes('live_backup.json était endommagé')));
  await opened.screenshot('startup-notices');
  assert.equal((await callsOf(opened, 'startup_warnings')).length, 1);
  assert.deepEqual(await opened.finish(), []);
});

test('a secondary window shows no notice, writes nothing, and follows what the main window stores', async () => {
  const main = await openPage(suite.browser, suite.site.url, { answers: { ...ANSWERS, startup_warnings: { value: [] } } });
  await main.page.evaluate(() => localStorage.clear());
  const secondary = await openPage(suite.browser, `${suite.site.url}?window=w_fuelFloat`, { answers: ANSWERS });
  assert.deepEqual(await secondary.page.evaluate(() => Object.keys(localStorage)), [], 'no default written');
  assert.equal((await callsOf(secondary, 'startup_warnings')).length, 0);
  await secondary.page.evaluate(() => window.__qvFake.emit('storage-recovered', 'stock.json'));

  await main.page.reload();
  await main.page.click('.wel-station[data-act="openSettings"]');
  await main.page.fill('#settingsFuel', '31');
  await main.page.fill('#settingsTank', '21.5');
  await main.page.click('[data-act="saveSettings"]');
  await secondary.page.waitForFunction(() => document.getElementById('fuelTarget').value === '31');
  assert.deepEqual(await secondary.page.evaluate(() => [__fixture.setting('tankCapacity'), document.querySelectorAll('#toastStack .toast').length]), [21.5, 0]);
  assert.deepEqual(await secondary.finish(), []);
  assert.deepEqual(await main.finish(), []);
});

test('full storage is reported on every failed write and told once; unavailable storage leaves the page working on defaults', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { answers: { ...ANSWERS, startup_warnings: { value: [] } } });
  const { page } = opened;
  await page.evaluate(() => {
    Storage.prototype.setItem = () => { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); };
  });
  for (const tank of ['26', '27']) {
    await page.click('.wel-station[data-act="openSettings"]');
    await page.fill('#settingsTank', tank);
    await page.click('[data-act="saveSettings"]');
  }
  assert.equal(await page.evaluate(() => __fixture.setting('tankCapacity')), 27, 'the value holds for this run');
  assert.deepEqual((await toastTexts(page)).map(([title]) => title), ['Stockage des réglages plein']);
  assert.equal((await page.evaluate(() => __fixture.problems())).filter((text) => text.startsWith('Stockage des réglages plein')).length, 2);

  await page.addInitScript(() => {
    Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('The operation is insecure.', 'SecurityError'); } });
  });
  await page.reload();
  await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast').length > 0);
  assert.deepEqual((await toastTexts(page)).map(([title]) => title), ['Stockage des réglages indisponible']);
  await page.click('.wel-station[data-act="openSettings"]');
  assert.equal(await page.inputValue('#settingsTank'), '24');
  assert.deepEqual(await opened.finish(), []);
});
