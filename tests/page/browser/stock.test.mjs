// The stock workspace in the real page, with load_stock and save_stock answered as the
// test decides: nothing saved before the load answered nor after it failed, saves
// coalesced and awaited by the close hook, a refused save shown until one succeeds, the
// badge, movements by bike, parts mounted by dragging, kilometres and wear.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';
import { emptyStock, moveStock, saveItem, setMaintenanceInterval } from '../../../frontend/src/logic/stock.js';

const suite = useDashboard();

// load_stock and save_stock held until the test answers them.
function holdStockCommands() {
  const held = { loads: [], saves: [], written: [] };
  window.__stock = held;
  const invoke = window.__QV_NATIVE__.invoke;
  window.__QV_NATIVE__.invoke = (name, args = {}) => {
    if (name === 'load_stock') return new Promise((resolve, reject) => held.loads.push({ resolve, reject }));
    if (name === 'save_stock') {
      return new Promise((resolve, reject) => held.saves.push({ content: args.content, resolve: () => { held.written.push(args.content); resolve(true); }, reject }));
    }
    return invoke(name, args);
  };
}

function sampleStock() {
  let stock = emptyStock();
  for (const [designation, category, quantity, threshold] of [['Pneu AR slick', 'tyre', '1', '2'], ['Plaquettes AV', 'brake', '6', '4'], ['Kit chaîne', 'chain', '2', '']]) {
    stock = saveItem(stock, { reference: designation.slice(0, 4).toUpperCase(), designation, category, location: 'Camion', quantity, threshold }).stock;
  }
  stock = setMaintenanceInterval(stock, 'tyre', '300');
  stock.garage.bays[0].number = '37';
  stock.garage.bays[1].number = '12';
  return moveStock(stock, stock.items[1].id, 'out', { bike: '12', event: 'Essais', now: Date.UTC(2026, 5, 1) });
}

const badge = (page) => page.evaluate(() => {
  const node = document.getElementById('stockLowBadge');
  return node.hidden ? null : node.textContent;
});
const held = (page) => page.evaluate(() => ({ loads: __stock.loads.length, saves: __stock.saves.map((save) => save.content), written: __stock.written }));
const answerSave = (page, index, ok = true) => page.evaluate(([i, good]) => (good ? __stock.saves[i].resolve() : __stock.saves[i].reject('Écriture impossible : disque plein')), [index, ok]);

test('a failed load writes nothing and offers to start empty or to import; only the choice saves', async () => {
  const opened = await openPage(suite.browser, suite.site.url, {
    freshStorage: true, script: [holdStockCommands], answers: { open_json_file: { value: sampleStock() } },
  });
  const { page } = opened;
  await page.evaluate(() => __fixture.switchSpace('stock'));
  await page.waitForFunction(() => __stock.loads.length === 1);
  assert.match(await page.textContent('#spaceStock'), /Chargement du stock/);
  assert.equal(await page.evaluate(() => _flushBeforeClose()), true, 'the close hook does not wait on a load');
  await page.evaluate(() => __stock.loads[0].reject('Fichier de données illisible et aucune copie de secours valide.'));
  await page.waitForSelector('#spaceStock .st-failed');
  assert.match(await page.textContent('#spaceStock .st-failed'), /illisible et aucune copie de secours valide.*Rien n’a été écrit/);
  await opened.screenshot('stock-load-failed');
  assert.deepEqual((await held(page)).saves, []);

  // Starting empty asks first; cancelling writes nothing.
  await page.click('[data-st="start-empty"]');
  await page.click('.confirm-box .mbtn:not(.primary)');
  assert.deepEqual((await held(page)).saves, []);
  // Importing is the other explicit way out: its document is the one saved.
  await page.click('[data-st="import-file"]');
  await page.waitForFunction(() => __stock.saves.length === 1);
  const saved = JSON.parse((await held(page)).saves[0]);
  assert.deepEqual(saved.items.map((item) => item.designation), ['Pneu AR slick', 'Plaquettes AV', 'Kit chaîne']);
  assert.equal(await badge(page), '1');
  assert.deepEqual(await opened.finish(), []);
});

test('edits wait for the load; saves go one at a time with the latest change; the close hook waits for them', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true, script: [holdStockCommands] });
  const { page } = opened;
  await page.evaluate(() => __fixture.switchSpace('stock'));
  await page.waitForFunction(() => __stock.loads.length === 1);
  assert.equal(await page.locator('#spaceStock [data-st="plus"]').count(), 0, 'nothing to edit before the load answered');
  await page.evaluate(() => window.__qvFake.emit('storage-recovered', 'stock.json'));
  await page.evaluate((text) => __stock.loads[0].resolve(text), JSON.stringify(sampleStock()));
  await page.waitForSelector('#spaceStock .st-inv');
  assert.match(await page.textContent('#toastStack'), /stock\.json était endommagé ou manquant/, 'the recovery is told');
  assert.equal(await badge(page), '1', 'one item below its threshold');
  assert.deepEqual((await held(page)).saves, [], 'loading saves nothing');

  const row = (n) => page.locator('#spaceStock .st-inv tbody tr').nth(n);
  await row(0).locator('[data-st="plus"]').click();
  assert.equal(await badge(page), null, 'at its threshold the item no longer counts');
  await row(0).locator('[data-st="plus"]').click();
  await row(0).locator('[data-st="plus"]').click();
  assert.equal((await held(page)).saves.length, 1, 'one save in flight');
  let closed = false;
  const closing = page.evaluate(() => _flushBeforeClose()).then(() => { closed = true; });
  await answerSave(page, 0, false);
  await page.waitForFunction(() => __stock.saves.length === 2);
  assert.match(await page.textContent('#stockStatus'), /Stock non enregistré : Écriture impossible : disque plein/);
  assert.equal(closed, false, 'the close waits for the queued save');
  assert.equal(JSON.parse((await held(page)).saves[1]).items[0].quantity, 4, 'the latest change, not each one');
  await answerSave(page, 1);
  await closing;
  assert.equal(await page.textContent('#stockStatus'), '', 'a later success clears the failure');

  // "−" goes to the chosen bike and stops at 0; the history filters by bike.
  await page.selectOption('[data-st="out-bike"]', '37');
  await page.fill('[data-st="note"]', 'chute relais 2');
  for (let i = 0; i < 5; i += 1) if (await row(0).locator('[data-st="minus"]').isEnabled()) await row(0).locator('[data-st="minus"]').click();
  assert.equal(await row(0).locator('.st-qty').textContent(), '0');
  assert.equal(await row(0).locator('[data-st="minus"]').isDisabled(), true);
  await page.click('[data-st="tab-history"]');
  await page.selectOption('[data-st="history-bike"]', '37');
  const lines = await page.locator('.st-hist tbody tr').allTextContents();
  assert.equal(lines.length, 4);
  assert.ok(lines.every((line) => line.includes('#37') && line.includes('Pneu AR slick')), lines.join('\n'));
  assert.match(lines.at(-1), /chute relais 2/);
  await page.selectOption('[data-st="history-bike"]', '12');
  assert.match(await page.textContent('.st-hist'), /Plaquettes AV/);
  await page.evaluate(async () => {
    const answering = setInterval(() => __stock.saves.forEach((save) => save.resolve()), 20);
    await _flushBeforeClose();
    clearInterval(answering);
  });
  assert.deepEqual(await opened.finish(), []);
});

test('a part dragged onto a slot is mounted; kilometres wear it to red; nothing written to the page storage in the program', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true, script: [holdStockCommands] });
  const { page } = opened;
  await page.evaluate(() => __fixture.switchSpace('stock'));
  await page.waitForFunction(() => __stock.loads.length === 1);
  await page.evaluate((text) => __stock.loads[0].resolve(text), JSON.stringify(sampleStock()));
  await page.evaluate(() => setInterval(() => __stock.saves.forEach((save) => save.resolve()), 20));
  await page.waitForSelector('#spaceStock .st-inv');
  await page.locator('.st-inv tbody tr').first().dragTo(page.locator('.st-bay[data-bay="0"] .st-slot[data-slot="3"]'));
  const slot = page.locator('.st-bay[data-bay="0"] .st-slot[data-slot="3"]');
  assert.match(await slot.textContent(), /Pneu AR slick/);
  assert.equal(await page.locator('.st-inv tbody tr.st-mounted').count(), 1, 'a mounted part is dimmed in the inventory');
  const bay = page.locator('.st-bay[data-bay="0"]');
  for (const [km, level] of [['-20', 'green'], ['250', 'amber'], ['50', 'amber'], ['1', 'red']]) {
    await bay.locator('[data-st="km"]').fill(km);
    await bay.locator('[data-st="add-km"]').click();
    assert.equal(await slot.evaluate((node) => node.querySelector('.st-wear')?.className.match(/st-wear-(\w+)/)?.[1] ?? null), level, `${km} km`);
  }
  assert.match(await page.textContent('#toastStack'), /Seuls des kilomètres positifs/);
  assert.match(await bay.locator('.st-odo-val').textContent(), /301/);
  assert.equal(await slot.evaluate((node) => node.classList.contains('st-overdue')), true);
  assert.match(await page.textContent('#stockReview'), /#?37.*Pneu AR slick.*301 \/ 300 km/);
  await opened.screenshot('stock-garage');
  assert.equal(await page.evaluate(() => localStorage.getItem('qv.stockDocument')), null);
  await page.evaluate(() => _flushBeforeClose());
  const last = JSON.parse((await held(page)).written.at(-1));
  assert.equal(last.garage.bays[0].slots[3].km, 301);
  assert.deepEqual(await opened.finish(), []);
});
