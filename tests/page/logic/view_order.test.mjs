import { test } from 'node:test';
import assert from 'node:assert/strict';
import { droppedBefore, tabOrder, validViewOrder } from '../../../frontend/src/logic/view_order.js';

const KNOWN = ['stratoverview', 'driveravg', 'pace', 'gap'];

test('a saved tab order drops unknown views and appends the missing ones in their default order', () => {
  const cases = [
    [[], KNOWN],
    [['gap', 'pace'], ['gap', 'pace', 'stratoverview', 'driveravg']],
    [['gap', 'oldview', 'pace', 'gap'], ['gap', 'pace', 'stratoverview', 'driveravg']],
    [['driveravg', 'stratoverview', 'pace', 'gap'], ['driveravg', 'stratoverview', 'pace', 'gap']],
    ['not a list', KNOWN],
  ];
  for (const [saved, expected] of cases) assert.deepEqual(tabOrder(saved, KNOWN), expected, JSON.stringify(saved));
});

test('only lists of distinct view ids are stored', () => {
  assert.deepEqual(validViewOrder(['pace', 'gap', 'pace']), ['pace', 'gap']);
  for (const refused of ['pace', [1], ['Pace'], ['a'.repeat(40)], new Array(65).fill('x')]) {
    assert.equal(validViewOrder(refused), undefined, JSON.stringify(refused).slice(0, 30));
  }
});

test('a dropped tab lands before the tab after it, hidden tabs keeping their places', () => {
  assert.deepEqual(droppedBefore(KNOWN, 'gap', 'driveravg'), ['stratoverview', 'gap', 'driveravg', 'pace']);
  assert.deepEqual(droppedBefore(KNOWN, 'stratoverview', null), ['driveravg', 'pace', 'gap', 'stratoverview']);
  // With driveravg hidden, pace dropped before gap stays where it was.
  assert.deepEqual(droppedBefore(KNOWN, 'pace', 'gap'), KNOWN);
  assert.deepEqual(droppedBefore(KNOWN, 'unknown', 'gap'), KNOWN);
});
