// The parts stock: the badge, movements and their history by bike, the garage's
// kilometres and wear, the document read as outside input, and the save queue that
// never writes before the load answered or after a failed one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addKilometres, applySuggestion, emptyStock, isMounted, mountPart, movementsOf, moveStock, parseCount, partsToReview,
  readStock, saveItem, setMaintenanceInterval, shortCount, suggestedKilometres, unmountPart, wearOf, historyOfBay,
} from '../../../frontend/src/logic/stock.js';
import { createStockSaver } from '../../../frontend/src/logic/stock_saver.js';

function withItems(...rows) {
  let stock = emptyStock();
  for (const [designation, quantity, threshold, category = 'tyre'] of rows) {
    stock = saveItem(stock, { reference: designation.toUpperCase(), designation, category, quantity: String(quantity), threshold: threshold === null ? '' : String(threshold) }).stock;
  }
  return stock;
}

test('the badge counts items strictly below a set threshold', () => {
  const cases = [
    [[['pneu', 3, 3]], 0, 'equal to the threshold is not short'],
    [[['pneu', 2, 3]], 1, 'one unit less is'],
    [[['pneu', 0, null]], 0, 'an unset threshold never counts'],
    [[['pneu', 0, 0]], 0, 'a threshold of 0 cannot be undercut'],
    [[['pneu', 1, 4], ['plaquette', 5, 4], ['chaîne', 0, 1]], 2, 'several items'],
  ];
  for (const [rows, expected, why] of cases) assert.equal(shortCount(withItems(...rows)), expected, why);
});

test('quantities and thresholds are whole numbers from 0; "−" stops at 0; withdrawals follow their bike', () => {
  for (const typed of ['-1', '1.5', 'abc', '', '1e3', ' 2x']) assert.equal(parseCount(typed), null, typed);
  assert.equal(parseCount(' 7 '), 7);
  assert.match(saveItem(emptyStock(), { designation: 'x', quantity: '-2', threshold: '' }).error, /entier/);
  assert.match(saveItem(emptyStock(), { designation: 'x', quantity: '2', threshold: '0.5' }).error, /seuil/);

  let stock = withItems(['pneu AV', 1, 2]);
  const [item] = stock.items;
  stock = moveStock(stock, item.id, 'out', { bike: '37', event: '24H Val-Clair', note: 'relais 3', now: 1000 });
  assert.equal(stock.items[0].quantity, 0);
  const again = moveStock(stock, item.id, 'out', { bike: '37', now: 2000 });
  assert.equal(again, stock, '"−" at 0 changes nothing and records nothing');
  stock = moveStock(stock, item.id, 'in', { now: 3000 });
  stock = moveStock(stock, item.id, 'out', { bike: '12', now: 4000 });
  assert.deepEqual(movementsOf(stock, '37').map((m) => [m.kind, m.bike, m.event, m.note]), [['out', '37', '24H Val-Clair', 'relais 3']]);
  assert.deepEqual(movementsOf(stock).map((m) => m.at), [4000, 3000, 1000], 'latest first');
});

test('the garage: kilometres only forward, a suggestion applied twice adds once, wear and review', () => {
  let stock = withItems(['pneu AR', 2, null, 'tyre'], ['chaîne', 1, null, 'chain']);
  const [tyre, chain] = stock.items;
  stock = mountPart(stock, 0, 3, tyre.id, { now: 1 });
  stock = mountPart(stock, 0, 6, chain.id, { now: 2 });
  assert.ok(isMounted(stock, tyre.id));
  assert.equal(wearOf(stock, stock.garage.bays[0].slots[3]), null, 'no interval: no wear bar');
  stock = setMaintenanceInterval(stock, 'tyre', '400');
  stock = setMaintenanceInterval(stock, 'chain', '0');
  assert.equal(stock.intervals.chain, undefined, 'an interval of 0 is none');

  for (const km of [-50, 0, Number.NaN]) assert.equal(addKilometres(stock, 0, km), stock, `${km} km`);
  stock = addKilometres(stock, 0, 300);
  const levels = () => wearOf(stock, stock.garage.bays[0].slots[3]);
  assert.deepEqual([levels().level, levels().overdue], ['amber', false]);
  stock = addKilometres(stock, 0, 100);
  assert.deepEqual([levels().level, levels().overdue], ['amber', false], 'exactly the interval is not past it');
  assert.deepEqual(partsToReview(stock), []);
  stock = addKilometres(stock, 0, 0.5);
  assert.deepEqual([levels().level, levels().overdue], ['red', true]);
  assert.deepEqual(partsToReview(stock).map((part) => [part.slot, part.km]), [[3, 400.5]]);

  stock = { ...stock, garage: { ...stock.garage, kmPerLap: 7 } };
  const laps = { session: 'Val-Clair|Course', laps: 10 };
  assert.equal(suggestedKilometres(stock, 0, laps).km, 70);
  stock = applySuggestion(stock, 0, laps);
  const twice = applySuggestion(stock, 0, laps);
  assert.equal(twice, stock, 'the same suggestion applied again adds nothing');
  assert.equal(stock.garage.bays[0].odometer, 470.5);
  assert.equal(suggestedKilometres(stock, 0, { ...laps, laps: 12 }).km, 14, 'only the laps since');

  // A part moved to another bike keeps its kilometres; the history follows each bike.
  stock = mountPart(stock, 1, 3, tyre.id, { now: 10 });
  assert.equal(stock.garage.bays[0].slots[3], null);
  assert.equal(stock.garage.bays[1].slots[3].km, 470.5);
  stock = unmountPart(stock, 1, 3, { now: 11 });
  assert.deepEqual(historyOfBay(stock, 1).map((entry) => entry.kind), ['remove', 'swap']);
  assert.deepEqual(historyOfBay(stock, 0).map((entry) => entry.kind), ['km', 'km', 'km', 'km', 'mount', 'mount']);
});

test('a document from outside: only known fields, whole counts, text kept as text', () => {
  const good = withItems(['pneu', 2, 1]);
  const hostile = JSON.parse(JSON.stringify({
    ...good,
    items: [...good.items,
      { id: 'neg', reference: 'R', quantity: -1, threshold: null },
      { id: 'frac', reference: 'R', quantity: 1.5, threshold: null },
      { id: 'thr', reference: 'R', quantity: 1, threshold: '3' },
      { id: 'html', reference: '<img src=x onerror=alert(1)>', designation: 'x'.repeat(5000), quantity: 1, threshold: 2, extra: 1 },
      { id: good.items[0].id, reference: 'duplicate', quantity: 1, threshold: null }],
    movements: [{ id: 'm1', itemId: 'missing', kind: 'out', quantity: 1 }],
  }));
  hostile.items.push(JSON.parse('{"id":"proto","quantity":1,"threshold":null,"__proto__":{"polluted":true}}'));
  const read = readStock(hostile);
  assert.equal(read.dropped, 5);
  assert.deepEqual(read.stock.items.map((item) => item.id), [good.items[0].id, 'html', 'proto']);
  const html = read.stock.items[1];
  assert.equal(html.reference, '<img src=x onerror=alert(1)>');
  assert.equal(html.designation.length, 120);
  assert.equal('extra' in html, false);
  assert.equal({}.polluted, undefined);
  for (const value of [null, [], 'text', { format: 'other' }, { ...good, version: 99 }]) assert.ok(readStock(value).error);
});

test('saves wait for the load, coalesce to the latest, and a failure stays reported until a success', async () => {
  const written = [];
  let answer = null;
  const statuses = [];
  const saver = createStockSaver({
    save: (text) => new Promise((resolve, reject) => {
      answer = { resolve, reject, text };
    }).then(() => written.push(text)),
    onChange: (status) => statuses.push(status),
  });
  assert.equal(saver.request('{"a":1}'), false, 'nothing before the load answered');
  saver.failed('Fichier de données illisible');
  assert.equal(saver.request('{}'), false, 'nothing after a failed load');
  assert.equal(answer, null);
  saver.ready();
  assert.ok(saver.request('one'));
  await Promise.resolve();
  await Promise.resolve();
  saver.request('two');
  saver.request('three');
  const flushed = saver.flush();
  answer.reject(new Error('Disque plein'));
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(saver.status().error, 'Disque plein');
  assert.equal(answer.text, 'three', 'the latest change only, after the one in flight');
  answer.resolve();
  const last = await flushed;
  assert.deepEqual(written, ['three']);
  assert.equal(last.error, null, 'the later success clears the failure');
  assert.ok(statuses.some((status) => status.error === 'Disque plein'));
});
