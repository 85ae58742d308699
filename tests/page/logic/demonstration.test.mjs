// The demonstration session's planted facts, read through the race state and its rules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationText } from '../../../tools/race_fixtures/index.mjs';
import { claimSession, raceState } from '../../../frontend/src/core/race_state.js';
import { bikeAnalysis, formatSigma } from '../../../frontend/src/logic/clean_laps.js';
import { deriveSession, historyOf } from '../../../frontend/src/logic/derived.js';
import { categoriesOf } from '../../../frontend/src/logic/filters.js';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { rankBikes } from '../../../frontend/src/logic/ranking.js';
import { currentRider } from '../../../frontend/src/logic/riders.js';
import { toDocument } from '../../../frontend/src/logic/snapshot.js';
import { pitPhase, racingStints } from '../../../frontend/src/logic/stints.js';

const text = demonstrationText();
const claim = claimSession('demo');
assert.deepEqual(claim.load(JSON.parse(text)), { ok: true });
const view = raceState.view();
const history = (number) => historyOf(view, view.byKey[number]);

test('the demonstration loads once, each passing held twice kept once, its bikes numbered as text', () => {
  assert.equal(view.passings, 8283 - 83);
  assert.equal(view.snapshot.bikes.length, 50);
  assert.ok(view.snapshot.bikes.every((bike) => typeof bike.number === 'string'));
  assert.ok(view.snapshot.bikes.some((bike) => bike.number === '0'));
  assert.deepEqual(categoriesOf(view.snapshot.bikes), ['EWC', 'SST', 'EXP']);
  assert.equal(view.flags.filter((flags, row) => row < view.passings && flags & 2).length, 0, 'no lap of the demonstration is a glitch');
});

test('bike 30: six stops of 42, 44, 43, 43, 44 and 44 s, the first R2→R3, after a lap-0 stint', () => {
  const thirty = history('30');
  assert.deepEqual(thirty.stops.map((stop) => Math.round(stop.duration)), [42, 44, 43, 43, 44, 44]);
  assert.ok(thirty.stops.every((stop) => stop.official && stop.evidence === 'flag' && stop.pitInCreated));
  assert.equal(Math.round(thirty.stops.reduce((sum, stop) => sum + stop.duration, 0) / thirty.stops.length), 43);
  assert.equal(thirty.stops[0].label, 'R2\u2192R3');
  assert.deepEqual(thirty.stints.map((stint) => stint.laps), [1, 33, 27, 33, 27, 23, 26, 16]);
  assert.equal(thirty.stints[0].lap0, true);
  assert.equal(racingStints(thirty).length, 7);
  assert.equal(thirty.stints.at(-1).ends, null, 'its eighth stint is unfinished');
});

test('bike 73 has no lap-0 passing: its first stop is R1→R2', () => {
  const seventyThree = history('73');
  assert.equal(seventyThree.laps[0].lap, 1);
  assert.equal(seventyThree.stops[0].label, 'R1\u2192R2');
});

test('every bike has exactly the stops the timing counted: no ride-through, no pit exit after a stop, no glitch', () => {
  for (const { entry, history: bike } of deriveSession(view, 10)) {
    const { pitStops } = view.snapshot.bikes.find((candidate) => candidate.number === entry.number);
    assert.equal(bike.stops.length, pitStops, `bike ${entry.number}`);
    assert.ok(bike.stops.every((stop) => stop.duration > 0), `bike ${entry.number}`);
  }
});

test('the fastest laps of the field: bike 21 lap 102 in 2:16.034 in its stint 5, then bike 37 lap 167', () => {
  const bests = view.entries.map((entry) => ({ number: entry.number, ...history(entry.number) })).sort((a, b) => a.bestMs - b.bestMs);
  assert.deepEqual(bests.slice(0, 2).map((bike) => [bike.number, bike.bestLap, bike.bestMs]), [['21', 102, 136034], ['37', 167, 136097]]);
  assert.equal(bests[0].laps.find((lap) => lap.lap === 102).stint, 5);
  const analysis = bikeAnalysis(bests[0], 10);
  assert.ok(analysis.stints.every((stint) => stint.lap0 || stint.stats.laps > 0));
  assert.match(formatSigma(analysis.stats.sigma), /^\d\.\d{3}s$/);
});

test('a finished race shows no pit badge, keeps the timing order and names the rider of the last lap', () => {
  const { race, bikes } = view.snapshot;
  assert.equal(bikes.filter((bike) => bike.pitOut).length, 26);
  // 26 bikes carry a stale pitOut; the badges read the records, and the race is over.
  const phases = view.entries.map((entry) => pitPhase(historyOf(view, entry), view.snapshot.cols, { race, flagHistory: view.snapshot.flagHistory }).phase);
  assert.deepEqual(phases.filter(Boolean), []);
  const running = view.entries.map((entry) => pitPhase(historyOf(view, entry), view.snapshot.cols, { race: { ...race, flag: 'GREEN' } }).phase);
  assert.deepEqual(running.filter((phase) => phase === 'in'), [], 'every stop record holds pin and pout: never in the pits');
  assert.deepEqual(rankBikes(view).map((row) => row.bike.pos), bikes.map((_, i) => i + 1));
  for (const bike of bikes) assert.equal(currentRider(bike), bike.drivers[bike.lastDi - 1], bike.number);
});

test('an export of the demonstration reads back with the same stops', () => {
  const stored = JSON.parse(JSON.stringify(toDocument(view.snapshot)));
  assert.equal(typeof stored.bikes[0].number, 'number');
  const again = loadRaceData(stored).view;
  assert.equal(again.passings, view.passings);
  assert.deepEqual(historyOf(again, again.byKey['30']).stops, history('30').stops);
});
