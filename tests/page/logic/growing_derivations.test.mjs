import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeRace } from '../../../tools/race_fixtures/index.mjs';
import { historyOf } from '../../../frontend/src/logic/derived.js';
import { NEUTRAL_FILTERS } from '../../../frontend/src/logic/filters.js';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { lastPassingTime } from '../../../frontend/src/core/session_clock.js';
import { bestStints, fastestLaps } from '../../../frontend/src/logic/top_chrono.js';
import { towerRows } from '../../../frontend/src/logic/tower.js';

// A race as a live source hands it over: a poll every `poll` seconds with the passings
// of those seconds; with `lateSpeeds` each passing first comes without its speed-trap
// value, which the next poll's copy of it fills in.
function* followed(race, { poll, lateSpeeds = false }) {
  const { cols } = race;
  const order = [...cols.race.keys()].filter((k) => cols.race[k] !== null).sort((a, b) => cols.race[a] - cols.race[b]);
  const pick = (rows, blank = false) => Object.fromEntries(Object.entries(cols).map(([key, column]) => [key, rows.map((k) => (blank && key === 'i5' ? null : column[k]))]));
  const start = [...cols.n.keys()].filter((k) => cols.race[k] === null);
  yield { rows: start, batch: { race: {}, bikes: race.bikes, cols: pick(start) } };
  let previous = [];
  for (let i = 0, at = poll; i < order.length; at += poll) {
    const rows = [];
    while (i < order.length && cols.race[order[i]] <= at) rows.push(order[i++]);
    if (!rows.length && !previous.length) continue;
    const batch = pick(rows, lateSpeeds);
    if (lateSpeeds && previous.length) {
      const again = pick(previous);
      for (const key of Object.keys(batch)) batch[key] = [...again[key], ...batch[key]];
    }
    yield { rows, batch: { race: { elapsed: null }, bikes: race.bikes.map((bike) => ({ ...bike })), cols: batch } };
    previous = rows;
  }
}

// What the tower and the top laps show of a state, and every bike's history.
function readings(view, now) {
  const options = { selection: { bikes: [], reference: null, pinned: [] }, filters: NEUTRAL_FILTERS, threshold: 10, now, lastPassing: now, lapTargetOf: () => 20 };
  return {
    histories: view.entries.map((entry) => historyOf(view, entry)),
    tower: towerRows(view, options).rows.map(({ bike, ...row }) => row),
    laps: fastestLaps(view, { count: 50 }),
    stints: bestStints(view, { count: 50, percent: 10 }),
  };
}

const CASES = [
  { name: 'a 4-hour race in 5-second polls', race: { hours: 4, seed: 3 }, poll: 5, every: 600 },
  { name: 'a race started behind the Safety Car, its first laps flagged again as the reference settles', race: { hours: 2, seed: 8, safetyCars: [[0, 900000]] }, poll: 5, every: 120 },
  { name: 'passings whose speed comes with the next poll\u2019s copy of them', race: { hours: 2, seed: 4 }, poll: 5, lateSpeeds: true, every: 180 },
];

for (const { name, race: options, poll, lateSpeeds, every } of CASES) {
  test(`${name}: each poll derives what the same passings loaded at once derive`, () => {
    const race = makeRace(options);
    const rowsSoFar = [];
    let live = null;
    let polls = 0;
    let compared = 0;
    for (const { rows, batch } of followed(race, { poll, lateSpeeds })) {
      if (!live) live = loadRaceData({ ...race, cols: batch.cols }).data;
      else live.apply(batch);
      rowsSoFar.push(...rows);
      polls += 1;
      // The page derives at every poll, each derivation growing from the last.
      const view = live.view();
      const now = Math.max(0, ...rows.map((k) => race.cols.race[k] ?? 0));
      const shown = readings(view, now);
      // The clock's last passing, kept as passings come, is the latest time the columns hold.
      const times = view.snapshot.cols.race.filter((value) => Number.isFinite(value));
      assert.equal(lastPassingTime(view.snapshot), times.length ? Math.max(...times) : null, `last passing after ${polls} polls`);
      if (polls % every !== 1) continue;
      // The latest poll's speeds are not in yet.
      const pending = new Set(lateSpeeds ? rows : []);
      const value = (key, k) => (key === 'i5' && pending.has(k) ? null : race.cols[key][k]);
      const whole = loadRaceData({ ...race, cols: Object.fromEntries(Object.keys(race.cols).map((key) => [key, rowsSoFar.map((k) => value(key, k))])) }).view;
      assert.deepEqual(shown, readings(whole, now), `after ${polls} polls`);
      compared += 1;
    }
    assert.ok(compared >= 3, `compared ${compared} times`);
  });
}
