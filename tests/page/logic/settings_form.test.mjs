import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readNumberEntry, resolveLiveChoice } from '../../../frontend/src/logic/settings_form.js';

const FUEL = { min: 1, max: 60, step: 1 };
const TANK = { min: 5, max: 30, step: 0.5 };

// [entry, range, stored, kept]
const ENTRIES = [
  ['', TANK, 24, 24],
  ['   ', FUEL, 28, 28],
  ['abc', FUEL, 28, 28],
  ['1e400', TANK, 24, 24],
  ['0', FUEL, 28, 1],
  ['0', TANK, 24, 5],
  ['99', FUEL, 28, 60],
  ['99', TANK, 24, 30],
  ['24,3', TANK, 20, 24.5],
  ['24.2', TANK, 20, 24],
  ['-3', TANK, 20, 5],
  ['17.6', FUEL, 28, 18],
  ['30', TANK, 20, 30],
  ['5', TANK, 20, 5],
];

test('a typed fuel or tank figure is clamped and snapped; one that cannot be read keeps the stored value', () => {
  for (const [entry, range, stored, kept] of ENTRIES) {
    const value = readNumberEntry(entry, range, stored);
    assert.equal(value, kept, JSON.stringify(entry));
    assert.ok(Number.isFinite(value));
  }
});

const STORED = { event: 'e1', session: 's1' };
// [what the lists show, kept]
const CHOICES = [
  ['lists never loaded (no key, API down)', { loaded: false, value: '' }, { loaded: false, value: '' }, STORED],
  ['events loaded, still on the placeholder', { loaded: true, value: '' }, { loaded: false, value: '' }, STORED],
  ['same event, sessions failed to load', { loaded: true, value: 'e1' }, { loaded: false, value: '' }, STORED],
  ['same event, session on the placeholder', { loaded: true, value: 'e1' }, { loaded: true, value: '' }, STORED],
  ['same event, another session', { loaded: true, value: 'e1' }, { loaded: true, value: 's2' }, { event: 'e1', session: 's2' }],
  ['another event and its session', { loaded: true, value: 'e2' }, { loaded: true, value: 's9' }, { event: 'e2', session: 's9' }],
  ['another event, no session chosen', { loaded: true, value: 'e2' }, { loaded: true, value: '' }, { event: 'e2', session: '' }],
  ['another event, its sessions not loaded', { loaded: true, value: 'e2' }, { loaded: false, value: '' }, { event: 'e2', session: '' }],
];

test('Save keeps the stored event and session unless the lists really showed another choice', () => {
  for (const [title, events, sessions, kept] of CHOICES) {
    assert.deepEqual(resolveLiveChoice(STORED, events, sessions), kept, title);
  }
});
