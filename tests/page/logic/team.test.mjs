// Team mode's pure side: the stock shared as movements (two stations' concurrent
// withdrawals both survive, a movement arrives twice and counts once, a quantity never
// goes below 0), the live channel's messages read as data, the workstation name and
// the reconnection delays.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { emptyStock, moveStock, readStock, removeItem, saveItem } from '../../../frontend/src/logic/stock.js';
import {
  mergeSharedMovements, movementsToShare, readStationName, readTeamMessage, reconnectDelay, RETENTION_MS, sharedMovement,
} from '../../../frontend/src/logic/team.js';

const NOW = Date.UTC(2026, 11, 17, 9, 0);

// The file both stations began from (one exported, the other imported it).
function teamStock() {
  let stock = emptyStock();
  for (const [reference, designation, quantity] of [['PN-AR', 'Pneu AR slick', '4'], ['PL-AV', 'Plaquettes AV', '6'], ['KC-520', 'Kit chaîne', '1']]) {
    stock = saveItem(stock, { reference, designation, category: 'other', location: 'Camion', quantity, threshold: '' }).stock;
  }
  return readStock(JSON.parse(JSON.stringify(stock))).stock;
}

// What a station sends for its own new movements, and what the other receives: the
// relayed message as text, as the server passes it on.
function relay(stock, from, known = new Set()) {
  const movements = movementsToShare(stock, known, { now: NOW });
  return readTeamMessage(JSON.stringify({ type: 'stock', movements, from, serverTime: new Date(NOW).toISOString() })).movements;
}

const quantities = (stock) => stock.items.map((item) => item.quantity);

test('two stations take parts at the same moment: both withdrawals survive on both, whatever the order', () => {
  const start = teamStock();
  const [tyre, pads] = start.items;
  const muret = moveStock(moveStock(start, tyre.id, 'out', { bike: '37', station: 'Muret', now: NOW }), pads.id, 'in', { quantity: 2, station: 'Muret', now: NOW + 1 });
  const box = moveStock(start, tyre.id, 'out', { quantity: 2, bike: '12', note: 'crevaison', station: 'Box', now: NOW + 2 });
  const fromMuret = relay(muret, 'Muret');
  const fromBox = relay(box, 'Box');

  const atMuret = mergeSharedMovements(muret, fromBox);
  const atBox = mergeSharedMovements(box, fromMuret);
  assert.deepEqual([atMuret.applied, atBox.applied], [1, 2]);
  assert.deepEqual(quantities(atMuret.stock), [1, 8, 1]);
  assert.deepEqual(quantities(atBox.stock), quantities(atMuret.stock));
  const ids = (stock) => stock.movements.map((movement) => movement.id).sort();
  assert.deepEqual(ids(atMuret.stock), ids(atBox.stock));
  const received = atMuret.stock.movements.find((movement) => movement.remote);
  assert.deepEqual([received.kind, received.quantity, received.bike, received.note, received.station], ['out', 2, '12', 'crevaison', 'Box']);

  // Sharing the whole document instead: the last copy written wins and one withdrawal is lost.
  assert.notDeepEqual(quantities(box), quantities(atBox.stock));
  // The file's own reader keeps the received movements as they are.
  assert.deepEqual(readStock(JSON.parse(JSON.stringify(atMuret.stock))).stock, atMuret.stock);
});

test('a movement is applied once: a second delivery, a welcome repeating it, the station\u2019s own movements coming back', () => {
  const start = teamStock();
  const tyre = start.items[0];
  const box = moveStock(start, tyre.id, 'out', { station: 'Box', now: NOW });
  const muret = moveStock(start, start.items[1].id, 'out', { station: 'Muret', now: NOW });
  const fromBox = relay(box, 'Box');
  const once = mergeSharedMovements(muret, fromBox).stock;
  const twice = mergeSharedMovements(once, [...fromBox, ...fromBox]);
  assert.equal(twice.stock, once, 'nothing new: the same document, nothing to save');
  assert.equal(twice.applied, 0);
  // A welcome holding every movement of the team, this station's own included.
  const welcome = readTeamMessage(JSON.stringify({ type: 'welcome', presence: [], movements: [...relay(muret, 'Muret'), ...fromBox].map((movement) => ({ ...movement, from: movement.from })) }));
  assert.equal(mergeSharedMovements(once, welcome.movements).stock, once);
  // And an empty welcome (an expired copy on the server) changes nothing either.
  assert.equal(mergeSharedMovements(once, readTeamMessage('{"type":"welcome","presence":[],"movements":[]}').movements).stock, once);
  // A movement that arrives twice in one batch counts once.
  assert.equal(mergeSharedMovements(muret, [...fromBox, ...fromBox]).stock.items[0].quantity, 3);
});

test('a quantity never goes below 0, and a withdrawal that found nothing is still never applied later', () => {
  const start = teamStock();
  const chain = start.items[2];
  const box = moveStock(start, chain.id, 'in', { quantity: 5, station: 'Box', now: NOW });
  const boxOut = moveStock(box, chain.id, 'out', { quantity: 6, station: 'Box', now: NOW + 1 });
  const [, taken] = relay(boxOut, 'Box');
  assert.equal(taken.delta, -6);
  // Here only one was left: the quantity stops at 0 and the movement says what it took.
  const here = mergeSharedMovements(start, [taken]).stock;
  assert.equal(here.items[2].quantity, 0);
  assert.equal(here.movements.at(-1).quantity, 1);
  const empty = mergeSharedMovements(moveStock(start, chain.id, 'out', { now: NOW }), [taken]).stock;
  assert.equal(empty.items[2].quantity, 0);
  assert.equal(empty.movements.at(-1).quantity, 0, 'kept with nothing taken');
  // Saved and read back, then a part arrives and the same movement is delivered again.
  const reread = readStock(JSON.parse(JSON.stringify(empty))).stock;
  const restocked = moveStock(reread, chain.id, 'in', { quantity: 3, now: NOW + 2 });
  assert.equal(mergeSharedMovements(restocked, [taken]).stock, restocked);
  // A local movement of nothing is not a movement at all.
  assert.equal(readStock({ ...reread, movements: [{ ...reread.movements.at(-1), remote: false }] }).dropped, 1);
});

test('parts are matched by id, then by reference; a part this stock does not hold is left aside', () => {
  const mine = teamStock();
  const other = saveItem(emptyStock(), { reference: 'pn-ar ', designation: 'Pneu arrière', category: 'tyre', quantity: '9', threshold: '' }).stock;
  const stranger = saveItem(other, { reference: 'SPOILER', designation: 'Aileron', quantity: '2', threshold: '' }).stock;
  let moved = moveStock(stranger, stranger.items[0].id, 'out', { station: 'Camion', now: NOW });
  moved = moveStock(moved, stranger.items[1].id, 'out', { station: 'Camion', now: NOW + 1 });
  const merged = mergeSharedMovements(mine, relay(moved, 'Camion'));
  assert.deepEqual(quantities(merged.stock), [3, 6, 1]);
  assert.deepEqual(merged.unknown.map((movement) => movement.reference), ['SPOILER']);
  assert.equal(merged.applied, 1);
});

test('the server\u2019s seven days come again at each connection: a part made or made again afterwards takes none of them', () => {
  const roundTrip = (stock) => readStock(JSON.parse(JSON.stringify(stock))).stock;
  const start = teamStock();
  const muret = saveItem(start, { reference: 'DISQ-AV', designation: 'Disque AV', category: 'other', quantity: '3', threshold: '' }).stock;
  const disc = muret.items.at(-1);
  const fromMuret = relay(moveStock(moveStock(muret, disc.id, 'out', { station: 'Muret', now: NOW }), start.items[0].id, 'out', { station: 'Muret', now: NOW + 1 }), 'Muret');
  // The box has no such disc yet: left aside, then the disc counted on the shelf is made.
  const first = mergeSharedMovements(start, fromMuret, { now: NOW });
  assert.deepEqual([first.applied, first.unknown.length], [1, 1]);
  let box = roundTrip(saveItem(first.stock, { reference: 'disq-av', designation: 'Disque AV', category: 'other', quantity: '3', threshold: '' }).stock);
  const again = mergeSharedMovements(box, fromMuret, { now: NOW + 60_000 });
  assert.equal(again.stock, box, 'nothing new: the same document, nothing to save');
  assert.deepEqual(quantities(box), [3, 6, 1, 3]);
  // The tyre deleted and made again under its reference: its shared movement stays taken.
  const tyre = box.items[0];
  box = roundTrip(saveItem(removeItem(box, tyre.id), { reference: 'PN-AR', designation: 'Pneu AR slick', category: 'other', quantity: '8', threshold: '' }).stock);
  const later = mergeSharedMovements(box, fromMuret, { now: NOW + 120_000 });
  assert.deepEqual([later.applied, later.unknown.length], [0, 0]);
  assert.equal(later.stock.items.find((item) => item.reference === 'PN-AR').quantity, 8);
  // Kept a day past the server's retention, then let go.
  const week = mergeSharedMovements(box, relay(moveStock(box, box.items[1].id, 'out', { station: 'Muret', now: NOW + RETENTION_MS }), 'Muret'), { now: NOW + RETENTION_MS + 2 * 24 * 3600 * 1000 });
  assert.deepEqual(week.stock.shared.map((entry) => entry.at), [NOW + RETENTION_MS]);
});

test('only this station\u2019s team-mode movements of the last 7 days, not yet on the server, are shared', () => {
  const start = teamStock();
  const [tyre, pads] = start.items;
  let stock = moveStock(start, tyre.id, 'out', { now: NOW - 1000 }); // before team mode: no station
  stock = moveStock(stock, tyre.id, 'out', { station: 'Box', now: NOW - RETENTION_MS - 1 });
  stock = moveStock(stock, pads.id, 'out', { station: 'Box', bike: '37', now: NOW });
  stock = moveStock(stock, pads.id, 'in', { station: 'Box', now: NOW + 1 });
  const known = new Set([stock.movements.at(-1).id]);
  stock = mergeSharedMovements(stock, relay(moveStock(start, tyre.id, 'in', { station: 'Muret', now: NOW }), 'Muret')).stock;
  const shared = movementsToShare(stock, known, { now: NOW + 2 });
  assert.deepEqual(shared, [{
    id: stock.movements[2].id, item: pads.id, reference: 'PL-AV', designation: 'Plaquettes AV', delta: -1, bike: '37', event: '', note: '', at: NOW,
  }]);
  assert.deepEqual(sharedMovement(stock.movements[3], pads).delta, 1);
});

test('hostile or malformed messages are refused; texts stay text and nothing reaches a prototype', () => {
  const good = { id: 'm1', item: 'i1', reference: 'R', designation: 'D', delta: -1, bike: '37', event: '', note: '', at: NOW };
  const stockWith = (movement) => JSON.stringify({ type: 'stock', from: 'Box', movements: [movement] });
  for (const [label, text] of [
    ['not JSON', '{type: stock'], ['an array', '[]'], ['null', 'null'], ['unknown type', '{"type":"eval","code":"x"}'],
    ['movements not a list', '{"type":"stock","movements":{"0":{}}}'], ['welcome with presence not a list', '{"type":"welcome","presence":"all"}'],
    ['presence without its list', '{"type":"presence"}'], ['too long', `{"type":"error","error":"${'x'.repeat(1_000_001)}"}`],
    ['not a string', 42],
  ]) assert.equal(readTeamMessage(text), null, label);
  for (const [label, change] of [
    ['fractional delta', { delta: 1.5 }], ['zero delta', { delta: 0 }], ['delta as text', { delta: '-1' }], ['huge delta', { delta: 1e9 }],
    ['id with spaces', { id: 'a b' }], ['id too long', { id: 'x'.repeat(41) }], ['no item', { item: undefined }], ['no time', { at: 'now' }],
    ['negative time', { at: -5 }],
  ]) assert.deepEqual(readTeamMessage(stockWith({ ...good, ...change })).movements, [], label);

  const hostile = readTeamMessage(`{"type":"stock","from":"<img src=x onerror=alert(1)>","movements":[{"id":"m2","item":"i1","delta":2,"at":1,"note":"<script>x</script>${'n'.repeat(400)}","__proto__":{"polluted":true},"constructor":{"prototype":{"polluted":true}}}]}`);
  const [movement] = hostile.movements;
  assert.equal(movement.from, '<img src=x onerror=alert(1)>');
  assert.ok(movement.note.startsWith('<script>x</script>'));
  assert.equal(movement.note.length, 300);
  assert.equal(Object.getPrototypeOf(movement), null);
  assert.equal(movement.polluted, undefined);
  assert.equal({}.polluted, undefined);
  const welcome = readTeamMessage(JSON.stringify({ type: 'welcome', presence: [{ workstation: 'Box', state: 'away' }, { workstation: '' }, { workstation: 'x'.repeat(41) }, { workstation: 'Muret', state: 'weird' }], movements: [] }));
  assert.deepEqual(welcome.presence, [{ workstation: 'Box', state: 'away' }, { workstation: 'Muret', state: 'online' }]);
  // A server copy of the stock as a whole document is no longer taken at all.
  assert.deepEqual(readTeamMessage(JSON.stringify({ type: 'welcome', presence: [], stock: teamStock() })).movements, []);
});

test('the workstation name is one line of 1 to 40 characters; reconnection waits double up to a minute', () => {
  for (const [typed, expected] of [
    ['Muret', 'Muret'], ['  Box 2  ', 'Box 2'], ['x'.repeat(40), 'x'.repeat(40)], ['x'.repeat(41), null], ['', null], ['   ', null],
    ['Box\n2', null], ['Box\u0000', null], [42, null], ['🏍 Stand', '🏍 Stand'],
  ]) assert.equal(readStationName(typed), expected, JSON.stringify(typed));
  const waits = [0, 1, 2, 3, 6, 7, 20].map((attempt) => [reconnectDelay(attempt, () => 0), reconnectDelay(attempt, () => 1)]);
  assert.deepEqual(waits, [[500, 1000], [1000, 2000], [2000, 4000], [4000, 8000], [30000, 60000], [30000, 60000], [30000, 60000]]);
});
