// The multi-session models on races and qualifying sessions from the race-fixture
// generator: the scouting axes and score (two classes, a wet stint, a slipstream pair,
// a bike of one rider, riders with no stop), the teams' qualifying times with the riders
// each class requires, the qualifying-versus-race comparison, and a file loaded twice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeQualifying, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { mergeShown } from '../../../frontend/src/logic/session_files.js';
import { comparisonPair, comparisonTable, severity } from '../../../frontend/src/logic/qc_comparison.js';
import { qualifyingEvents, qualifyingTable, ridersRequired } from '../../../frontend/src/logic/qualifying.js';
import { SCOUT_AXES, scaleAxis, scoutingRaces, scoutingTable, wetLapsOf } from '../../../frontend/src/logic/scouting.js';
import { sessionFingerprint, sessionRole, viewOf } from '../../../frontend/src/logic/session_stack.js';

const EVENT = 'Suzuka 8 Hours';
const SOLO = 5;
// The safety car runs from 36 to 61 minutes; the rain comes after it, for 25 minutes.
const WET = [[4200000, 5700000, 150]];
const race = (options = {}) => makeRace({
  seed: 3, hours: 2, count: 10, classes: { EWC: 5, SST: 5 }, event: EVENT, wet: WET, slipstream: [[2, 3, 700]],
  adjust: (plans) => {
    const solo = plans.find((plan) => plan.number === SOLO);
    solo.drivers = ['UNIQUE Pilote'];
    solo.stints = solo.stints.map((stint) => ({ ...stint, rider: 0 }));
  },
  ...options,
});
const entry = (id, name, document) => ({ id, name, document });
const clone = (value) => JSON.parse(JSON.stringify(value));

test('every rider gets a defined score over the axes present, compared within the class of each race', () => {
  const document = race();
  const rated = scoutingRaces([entry(1, 'R1', document)]);
  assert.deepEqual(rated.categories, ['EWC', 'SST']);
  const rows = scoutingTable(rated);
  // Two hours: two stints a bike, so two riders of each bike race (the solo bike's one).
  assert.ok(rows.length >= 17, `${rows.length} riders`);
  for (const row of rows) {
    const present = SCOUT_AXES.map((axis) => row.axes[axis]).filter((value) => value !== null);
    for (const value of present) assert.ok(value >= 0 && value <= 100, `${row.name} ${value}`);
    assert.ok(Number.isFinite(row.score), `${row.name} has a score`);
    assert.ok(Math.abs(row.score - present.reduce((a, b) => a + b, 0) / present.length) < 1e-9, row.name);
  }
  // Pace and best lap are relative to the best of the rider's class in that race.
  for (const cls of ['EWC', 'SST']) {
    const own = rows.filter((row) => row.cls === cls);
    assert.equal(Math.min(...own.map((row) => row.raw.pace)), 1, cls);
    assert.equal(Math.min(...own.map((row) => row.raw.best)), 1, cls);
  }
  // The riders who only started the race never left the pits after a stop: no warm-up,
  // a score over the three other axes.
  const noStop = rows.filter((row) => row.axes.warmup === null);
  assert.ok(noStop.length >= 8, `${noStop.length} riders without a stop`);
  for (const row of noStop) assert.equal(row.raw.warmup, null);
  // The bike of one rider gives one row, with every lap of the bike.
  const solo = rows.filter((row) => row.numbers.includes(String(SOLO)));
  assert.deepEqual(solo.map((row) => row.name), ['UNIQUE Pilote']);
  assert.ok(solo[0].laps > Math.max(...rows.filter((row) => row.cls === solo[0].cls && row !== solo[0]).map((row) => row.laps)));
});

test('rain: the wet laps give the wet score and count in no axis of the composite score', () => {
  const document = race();
  const view = viewOf(document);
  const wet = wetLapsOf(view);
  const wetLaps = [...wet.values()].reduce((sum, laps) => sum + laps.size, 0);
  assert.ok(wetLaps >= 60, `${wetLaps} wet laps`);
  // The safety car's laps are a neutralisation, not rain.
  for (const [item, laps] of wet) {
    for (const lap of laps) {
      const row = item.rows[item.laps.indexOf(lap)];
      const start = document.cols.race[row] - document.cols.t[row];
      assert.ok(start >= 4150 && start < 5750, `lap ${lap} of #${item.number} started at ${start}`);
    }
  }
  const before = scoutingTable(scoutingRaces([entry(1, 'R1', document)]));
  assert.ok(before.every((row) => row.mixed), 'a race run partly in the wet is flagged');
  const wetRider = before.find((row) => row.wet !== null && row.wet > 20 && row.name && row.numbers.length === 1);
  assert.ok(wetRider, 'some rider rode in the wet');

  // That rider's wet laps five per cent slower: his wet score falls, no composite moves.
  const slower = clone(document);
  const number = wetRider.numbers[0];
  const item = view.entries.find((candidate) => candidate.number === number);
  const di = document.bikes.find((bike) => String(bike.number) === number).drivers.indexOf(wetRider.name) + 1;
  for (const lap of wet.get(item)) {
    const row = item.rows[item.laps.indexOf(lap)];
    if (slower.cols.di[row] === di) slower.cols.t[row] = Math.round(slower.cols.t[row] * 1050) / 1000;
  }
  const after = scoutingTable(scoutingRaces([entry(1, 'R1', slower)]));
  const byId = (rows) => new Map(rows.map((row) => [row.id, row]));
  const then = byId(before);
  for (const row of after) assert.equal(row.score, then.get(row.id).score, row.name);
  assert.ok(byId(after).get(wetRider.id).wet < wetRider.wet, 'the wet score follows the wet laps');
});

test('the scale is defined with one rider or equal values, and an outlier does not crush the others', () => {
  assert.deepEqual(scaleAxis([1.02]), [50]);
  assert.deepEqual(scaleAxis([1.01, 1.01, 1.01]), [50, 50, 50]);
  assert.deepEqual(scaleAxis([null, 3]), [null, 50]);
  const scaled = scaleAxis([1.0, 1.01, 1.02, 1.03, 1.5]);
  assert.equal(scaled[0], 100);
  assert.equal(scaled[4], 0);
  assert.ok(scaled[3] > 50, `the field is spread, not squeezed at the top (${scaled[3]})`);
  // A rider compared with nobody: every axis he has is 50, and so is his score.
  const only = scoutingTable({ races: [{ id: 1, name: 'R', mixed: false, riders: scoutingRaces([entry(1, 'R1', race())]).races[0].riders.filter((rider) => rider.number === String(SOLO)) }] });
  assert.equal(only.length, 1);
  assert.equal(only[0].score, 50);
});

test('riders are matched across races by name without case or accents; empty names are never merged; only races count', () => {
  const first = race();
  const second = race({ event: 'Spa 8 Hours' });
  const renamed = second.bikes.find((bike) => bike.number === 1);
  renamed.drivers[0] = renamed.drivers[0].toLowerCase().replace('a', 'á');
  const unnamed = first.bikes.filter((bike) => bike.number === 7 || bike.number === 8);
  for (const bike of unnamed) bike.drivers[1] = '';
  const stack = [entry(1, 'Suzuka', first), entry(2, 'Spa', second), entry(3, 'Qualif', makeQualifying({ seed: 1 }))];
  assert.deepEqual(stack.map((item) => sessionRole(item.document.race)), ['race', 'race', 'qualifying']);
  const rated = scoutingRaces(stack);
  assert.equal(rated.races.length, 2, 'the qualifying session is no race');
  const rows = scoutingTable(rated);
  const twice = rows.filter((row) => row.raceCount === 2);
  assert.ok(twice.some((row) => row.numbers.includes('1') && row.name === first.bikes.find((bike) => bike.number === 1).drivers[0]));
  const nameless = rows.filter((row) => row.name === '');
  assert.equal(nameless.length, 2, 'two riders without a name stay two riders');
  assert.ok(nameless.every((row) => row.raceCount === 1));
  // "Min. courses" 2 hides who ran one race.
  const kept = scoutingTable(rated, { minRaces: 2 });
  assert.ok(kept.length && kept.every((row) => row.raceCount === 2));
  assert.ok(!kept.some((row) => row.name === ''));
});

test('qualifying: the mean of the two fastest riders, the riders each class requires, one event at a time', () => {
  assert.deepEqual(['EWC', 'EXP', 'SST', 'PRD'].map(ridersRequired), [3, 3, 4, 4]);
  const q1 = makeQualifying({ seed: 1, name: 'Qualif 1', riders: { 3: 1 } });
  const q2 = makeQualifying({ seed: 2, name: 'Qualif 2', riders: { 3: 1 } });
  const yellow = makeQualifying({ seed: 5, name: 'Qualif jaune', group: 2, riders: { 3: 1 } });
  const violet = makeQualifying({ seed: 6, name: 'Qualif violet', group: 3, riders: { 3: 1 } });
  const elsewhere = makeQualifying({ seed: 7, name: 'Qualif 1', event: 'Spa 8 Hours' });
  const stack = [entry(1, 'Qualif 1', q1), entry(2, 'Qualif 2', q2), entry(3, 'Qualif jaune', yellow), entry(4, 'Qualif violet', violet), entry(5, 'Spa Q1', elsewhere)];
  const events = qualifyingEvents(stack);
  assert.deepEqual(events.map((event) => event.sessions.map((item) => item.name)), [['Spa Q1'], ['Qualif 1', 'Qualif 2', 'Qualif jaune', 'Qualif violet']]);
  const { teams, unassigned } = qualifyingTable(events[1].sessions);
  // The violet group is no colour the timing uses: its laps go to nobody, and say so.
  assert.deepEqual(unassigned.map((item) => item.session), ['Qualif violet']);
  assert.ok(unassigned[0].laps > 20);
  for (const team of teams) {
    const kept = team.riders.filter((rider) => rider.kept);
    assert.ok(kept.length <= 2);
    if (kept.length) assert.equal(team.timeMs, kept.reduce((sum, rider) => sum + rider.ms, 0) / kept.length);
    assert.equal(team.incomplete, team.present < ridersRequired(team.cls));
  }
  const ewc = teams.filter((team) => team.cls === 'EWC' && team.number !== '3');
  assert.ok(ewc.every((team) => team.present === 3 && !team.incomplete), 'an EWC team of three riders is complete');
  const sst = teams.filter((team) => team.cls === 'SST');
  assert.ok(sst.every((team) => team.present === 3 && team.incomplete), 'a Superstock team of three riders is not');
  // A team of one rider has a time and a rank, and is incomplete.
  const solo = teams.find((team) => team.number === '3');
  assert.equal(solo.present, 1);
  assert.equal(solo.timeMs, solo.riders[0].ms);
  assert.ok(Number.isInteger(solo.pos) && Number.isInteger(solo.catPos));
  assert.equal(solo.incomplete, true);
  // The yellow group's laps, without a rider index, are its second riders'.
  const fromYellow = teams.flatMap((team) => team.riders.filter((rider) => rider.session === 'Qualif jaune'));
  assert.ok(fromYellow.length > 0 && fromYellow.every((rider) => rider.di === 2));
  // Ranks: overall by time, and within the class.
  const timed = teams.filter((team) => team.timeMs !== null);
  assert.deepEqual(timed.map((team) => team.pos), timed.map((_, index) => index + 1));
  assert.deepEqual(timed.filter((team) => team.cls === 'SST').map((team) => team.catPos), sst.map((_, index) => index + 1));
});

test('comparison: a qualifying and a race of one event, gaps positive when faster in qualifying, slipstream within one session', () => {
  const document = race({ wet: [] });
  const names = Object.fromEntries(document.bikes.map((bike) => [bike.number, bike.drivers]));
  const q1 = makeQualifying({ seed: 1, count: 10, classes: { EWC: 5, SST: 5 }, drivers: names });
  assert.deepEqual(comparisonPair([entry(1, 'R', document)]), { pair: null, counts: { qualifying: 0, race: 1 } });
  assert.equal(comparisonPair([entry(1, 'R', document), entry(2, 'Q', makeQualifying({ seed: 1, event: 'Spa 8 Hours' }))]).pair, null,
    'a qualifying of another event is no pair');
  const { pair, counts } = comparisonPair([entry(1, 'R', document), entry(2, 'Q1', q1)]);
  assert.deepEqual(counts, { qualifying: 1, race: 1 });
  const { rows, sectors } = comparisonTable(pair, { measure: 'best' });
  assert.equal(sectors, 4);
  assert.equal(rows.length, 10);
  for (const row of rows) {
    assert.equal(row.gap, row.qualifying.speed - row.race.speed);
    assert.equal(row.severity, severity(row.gap));
  }
  assert.deepEqual(rows.map((row) => row.gap), rows.map((row) => row.gap).sort((a, b) => b - a));
  const bestSector = (doc, number, column) => {
    const values = [];
    const view = viewOf(doc);
    for (let i = 0; i < doc.cols.n.length; i += 1) if (String(doc.cols.n[i]) === number && doc.cols[column][i] > 0 && !(view.flags[i] & 4)) values.push(doc.cols[column][i]);
    return values;
  };
  const some = rows[0];
  assert.ok(some.sectorGaps[0] === null || some.sectorGaps[0] === some.race.sectors[0] - some.qualifying.sectors[0]);
  assert.ok(bestSector(document, some.number, 'i1').length > 0);
  assert.deepEqual(['green', 'orange', 'red'], [severity(2.9), severity(3), severity(6)]);

  // The follower rides 0.7 s behind its leader: its race laps are in the slipstream.
  const tow = comparisonTable(pair, { towWindow: 1 }).rows.find((row) => row.number === '3');
  assert.ok(tow.race.towed >= 0.9 * (tow.race.laps + tow.race.towed) * 0.5, `${tow.race.towed} towed laps`);
  const kept = comparisonTable(pair, { towWindow: 1, excludeTow: true }).rows.find((row) => row.number === '3');
  assert.ok(kept.race.laps < tow.race.laps);
  // By rider, the same names in both sessions pair up.
  assert.ok(comparisonTable(pair, { grouping: 'rider' }).rows.length >= 15);

  // Two stacked qualifying sessions run at the same clock: a crossing of the other
  // session is no slipstream.
  const shifted = clone(q1);
  shifted.race.name = 'Qualif 2';
  shifted.cols.n = shifted.cols.n.map((number) => `${number}B`);
  shifted.bikes.forEach((bike) => { bike.number = `${bike.number}B`; });
  shifted.cols.race = shifted.cols.race.map((t) => (t === null ? null : Math.round((t + 0.3) * 1000) / 1000));
  const stacked = mergeShown([{ name: 'Q1', document: q1 }, { name: 'Q2', document: shifted }]);
  const alone = comparisonTable({ ...pair, qualifying: [entry(2, 'Q1', q1)] }, { towWindow: 1 }).rows;
  const together = comparisonTable({ ...pair, qualifying: [entry(3, 'Q1+Q2', stacked)] }, { towWindow: 1 }).rows;
  for (const row of alone) assert.equal(together.find((other) => other.key === row.key).qualifying.towed, row.qualifying.towed, row.label);
});

test('the same file loaded twice is one session; two sessions of one event are two', () => {
  const q1 = makeQualifying({ seed: 1, name: 'Qualif 1' });
  const q2 = makeQualifying({ seed: 2, name: 'Qualif 2' });
  assert.equal(sessionFingerprint(q1), sessionFingerprint(clone(q1)));
  assert.notEqual(sessionFingerprint(q1), sessionFingerprint(q2));
  const renamedOnly = clone(q1);
  renamedOnly.race.name = 'Qualif 2';
  assert.notEqual(sessionFingerprint(q1), sessionFingerprint(renamedOnly));
});
