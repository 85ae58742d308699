// The data models of the consistency to history views, the fuel figures, the notes and
// corrections and the live backup, on the demonstration session (its planted figures)
// and on small sessions that show one rule each.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { historyOf } from '../../../frontend/src/logic/derived.js';
import { bikeFuel, consumptionText, fuelRemaining } from '../../../frontend/src/logic/fuel.js';
import { bikeLapTarget, fuelOf, fuelTable } from '../../../frontend/src/logic/fuel_table.js';
import { lapHistory } from '../../../frontend/src/logic/lap_history.js';
import { keptMembers, readBackup, withMembers } from '../../../frontend/src/logic/live_backup.js';
import { pitTable } from '../../../frontend/src/logic/pit_table.js';
import { regularityTable, sigmaBadge } from '../../../frontend/src/logic/regularity.js';
import { correctionsOf, noteOf, parseConsumption, withCorrection, withNote } from '../../../frontend/src/logic/session_notes.js';
import { bestStints, fastestLaps } from '../../../frontend/src/logic/top_chrono.js';
import { warmupSeries } from '../../../frontend/src/logic/warmup.js';
import { formatSigma } from '../../../frontend/src/logic/clean_laps.js';
import { timeText } from '../../../frontend/src/logic/view_format.js';
import { bikeLaps, sessionOf, stint } from '../support/race_fixtures.mjs';

const demoDocument = () => JSON.parse(readFileSync(new URL('../../../src/lib/commands/demo_session.json', import.meta.url), 'utf8'));
const demo = loadRaceData(demoDocument()).view;
const TANK = 24;

function viewOf(records, members = {}) {
  const loaded = loadRaceData(sessionOf(records, members));
  assert.equal(loaded.error, undefined);
  return loaded.view;
}

// Stints of `lengths` laps (each ended by a pit-in lap the timing left out, evidenced by
// the stand time), the last one still running; rider `riders[i]` on stint i.
function stintsOf(number, lengths, riders = lengths.map(() => 1)) {
  const laps = [];
  let lap = 1;
  let tst = 0;
  lengths.forEach((length, i) => {
    const last = i === lengths.length - 1;
    // A finished stint: `length` laps with its missing pit-in lap, so length − 1 records.
    const records = last ? length : length - 1;
    laps.push(...stint(lap, lap + records - 1, (n) => ({ run: i + 1, di: riders[i], tst, ...(n === lap && i > 0 ? { t: 200 } : {}) })));
    lap += length;
    tst += 40;
  });
  return bikeLaps(number, laps);
}

test('the demonstration\'s stops and fastest laps', () => {
  const pits = pitTable(demo, ['30', '73']);
  const [b30, b73] = pits.rows;
  assert.deepEqual(b30.stops.map((stop) => stop.seconds), [42, 44, 43, 43, 44, 44]);
  assert.deepEqual([b30.count, b30.meanSeconds, b30.stops[0].before.number, b30.stops[0].after.number], [6, 43, 2, 3]);
  assert.deepEqual(b30.stops.filter((stop) => stop.shortest).map((stop) => stop.number), [1]);
  assert.deepEqual([b73.stops[0].before.number, b73.stops[0].after.number], [1, 2], 'bike 73 has no lap-0 passing');
  assert.equal(pits.columns, 7);
  assert.equal(pitTable(demo, ['30', '73'], { hidden: new Set(['30']) }).rows.length, 1);

  const fastest = fastestLaps(demo, { count: 2 });
  assert.deepEqual(fastest.map((lap) => [lap.number, lap.lap, timeText(lap.ms), lap.stint]), [['21', 102, '2:16.034', 5], ['37', 167, '2:16.097', 8]]);
});

test('fuel on the demonstration: the 80 % rule keeps 4 of bike 30\'s 8 stints', () => {
  const fuel = fuelOf(demo, '30', TANK);
  assert.deepEqual(fuel.stints.map((s) => [s.label, s.laps, consumptionText(s.value), s.kept, s.reason]), [
    ['R1', 1, '24.00', false, 'lap0'],
    ['R2', 33, '0.73', true, null],
    ['R3', 27, '0.89', true, null],
    ['R4', 33, '0.73', true, null],
    ['R5', 27, '0.89', true, null],
    ['R6', 23, '1.04', false, 'short'],
    ['R7', 26, '0.92', false, 'short'],
    ['R8', 16, '1.50', false, 'running'],
  ]);
  assert.deepEqual([fuel.kept, fuel.total, fuel.reference], [4, 8, 33]);
  // Two riders, each with his mean: 24/33 and 24/27; the bike's mean is theirs.
  assert.equal(fuel.mean, (24 / 33 + 24 / 27) / 2);
  assert.equal(fuel.lapsPerTank.toFixed(1), '29.7');
  assert.equal(bikeLapTarget(demo, '30', { tank: TANK, fallbackLaps: 28 }), 29, 'a tank never lasts a lap more than it holds');
  const table = fuelTable(demo, ['30'], { tank: TANK });
  assert.equal(table.columns, 8);
  assert.deepEqual(table.bikes[0].rows.map((row) => [row.di, [...row.cells.keys()]]), [[1, [1, 2, 4, 6, 8]], [2, [3, 5, 7]]]);
});

test('the running stint never counts, a red flag\'s parts are one tank, a correction overrides', () => {
  // Stints of 30, 30 and 30 laps, the last still running at 30 laps: it is not kept,
  // however long; the two complete ones are.
  const running = viewOf(stintsOf('4', [30, 30, 30]));
  const fuel = fuelOf(running, '4', TANK);
  assert.deepEqual(fuel.stints.map((s) => [s.laps, s.kept, s.reason]), [[30, true, null], [30, true, null], [30, false, 'running']]);
  assert.equal(consumptionText(fuel.mean), '0.80');

  // A red flag in the first stint's 10th lap: the two parts make one 30-lap tank.
  const red = viewOf(stintsOf('5', [30, 30, 10]), { flagHistory: [{ state: 'red', t: 140 * 10 + 10 }, { state: 'green', t: 140 * 10 + 20 }] });
  const history = historyOf(red, red.byKey['5']);
  assert.equal(history.stints[0].ends, 'red', 'the race model splits the stint');
  const merged = fuelOf(red, '5', TANK);
  assert.deepEqual(merged.stints.map((s) => [s.label, s.laps, s.kept]), [['R1+R2', 30, true], ['R3', 30, true], ['R4', 10, false]]);
  assert.equal(consumptionText(merged.mean), '0.80');

  // Corrections: one stint corrected counts, even a short or running one; the mean moves,
  // and with it the lap target of the tower's gauge.
  const view = viewOf(stintsOf('6', [30, 20, 30, 10]), {
    fuelNotes: { 6: { 51: parseConsumption('0,85', TANK).value, 81: 0.9 } },
  });
  const corrected = fuelOf(view, '6', TANK);
  assert.deepEqual(corrected.stints.map((s) => [s.laps, consumptionText(s.value), s.kept]), [[30, '0.80', true], [20, '1.20', false], [30, '0.85', true], [10, '0.90', true]]);
  assert.equal(corrected.kept, 3);
  assert.equal(bikeLapTarget(view, '6', { tank: TANK, fallbackLaps: 28 }), Math.floor(24 / ((0.8 + 0.85 + 0.9) / 3)));
  const plain = viewOf(stintsOf('6', [30, 20, 30, 10]));
  assert.equal(bikeLapTarget(plain, '6', { tank: TANK, fallbackLaps: 28 }), 30);
  // No consumption: the completed stints, else the setting.
  const fresh = viewOf(stintsOf('7', [12]));
  assert.equal(fuelOf(fresh, '7', TANK).mean, null);
  assert.equal(bikeLapTarget(fresh, '7', { tank: TANK, fallbackLaps: 28 }), 28);
  assert.equal(bikeLapTarget(fresh, '99', { tank: TANK, fallbackLaps: 0 }), 1, 'at least one lap');
  assert.equal(fuelRemaining(fuelOf(fresh, '7', TANK), 10, TANK), null);
  assert.equal(fuelRemaining(corrected, 10, TANK), TANK - 10 * corrected.mean);
  assert.equal(fuelRemaining(corrected, 40, TANK), 0, 'never below an empty tank');
});

test('a rider without a kept stint is left out of the bike\'s mean', () => {
  // Rider 2's only stint is cut short: the mean is rider 1's alone.
  const view = viewOf(stintsOf('8', [30, 12, 30, 5], [1, 2, 1, 1]));
  const fuel = fuelOf(view, '8', TANK);
  assert.deepEqual([...fuel.riders.keys()], [1]);
  assert.equal(consumptionText(fuel.mean), '0.80');
  // An empty history: nothing kept, no division.
  const none = bikeFuel({ stints: [] }, { tank: TANK });
  assert.deepEqual([none.kept, none.total, none.mean, none.lapsPerTank], [0, 0, null, null]);
});

test('typed consumptions: a decimal comma, nothing at or below 0 or above the tank, an empty entry clears', () => {
  const cases = [['0,85', { value: 0.85 }], [' 0.9 ', { value: 0.9 }], ['1', { value: 1 }], ['24', { value: 24 }], ['', { clear: true }],
    ['   ', { clear: true }], ['0', { error: 'range' }], ['-0,5', { error: 'range' }], ['24,5', { error: 'range' }], ['abc', { error: 'range' }],
    ['1e3', { error: 'range' }], ['0,8,5', { error: 'range' }], ['Infinity', { error: 'range' }]];
  for (const [typed, expected] of cases) assert.deepEqual(parseConsumption(typed, TANK), expected, typed);
});

test('notes and corrections are keyed by bike and lap, and read from shared files as text only', () => {
  let notes = withNote(undefined, 'stop', '30', 34, '  Pneu AR  ');
  notes = withNote(notes, 'stint', '30', 1, 'Bon relais');
  notes = withNote(notes, 'stop', '__proto__', 5, 'x');
  assert.deepEqual(JSON.parse(JSON.stringify(notes)), { stop: { 30: { 34: 'Pneu AR' }, ['__proto__']: { 5: 'x' } }, stint: { 30: { 1: 'Bon relais' } } });
  assert.equal(Object.getPrototypeOf(notes.stop), Object.prototype, 'a "__proto__" bike is a plain key');
  assert.equal(noteOf({ notes }, 'stop', '30', 34), 'Pneu AR');
  assert.deepEqual(withNote(withNote(undefined, 'stop', '30', 34, 'a'), 'stop', '30', 34, ''), {}, 'an empty text removes the note');
  // A shared file's odd values are not notes.
  const shared = { notes: { stop: { 30: { 34: { html: '<b>' }, 35: 12 } } }, fuelNotes: { 30: { 1: '0.8', 2: -1, 3: 0.7, x: 0.5 } } };
  assert.equal(noteOf(shared, 'stop', '30', 34), '');
  assert.equal(noteOf(shared, 'stop', '30', 'constructor'), '');
  assert.deepEqual([...correctionsOf(shared, '30')], [[3, 0.7]]);
  assert.deepEqual(withCorrection(withCorrection({}, '30', 1, 0.8), '30', 1, null), {});

  // A stop counted by the timing's counter before the noted one shifts the stop numbers,
  // not the note: it stays on the stop of lap 20.
  const records = bikeLaps('9', [...stint(1, 9, { tst: 0 }), ...stint(11, 19, { run: 2, tst: 40 }), ...stint(21, 25, { run: 3, tst: 80 })]);
  const noted = { notes: withNote(undefined, 'stop', '9', 20, 'Carburant') };
  const before = pitTable(viewOf(records, noted), ['9']).rows[0].stops;
  const after = pitTable(viewOf(records, { ...noted, pitEvents: [{ n: '9', lap: 5, count: 1, kind: 'counter' }] }), ['9']).rows[0].stops;
  assert.deepEqual(before.map((stop) => [stop.number, stop.inLap, stop.note]), [[1, 10, ''], [2, 20, 'Carburant']]);
  assert.deepEqual(after.filter((stop) => stop.note).map((stop) => [stop.number, stop.inLap]), [[after.length, 20]]);
  assert.ok(after.length > before.length);
});

test('stop durations: "NB" counts every stop, the mean reads raw durations and is rounded once', () => {
  // Stand time rises of 42.4, 42.4 and 43.4 s, then a stop with no duration at all.
  const records = bikeLaps('3', [
    ...stint(1, 9, { tst: 0 }), ...stint(11, 19, { run: 2, tst: 42.4 }), ...stint(21, 29, { run: 3, tst: 84.8 }),
    ...stint(31, 39, { run: 4, tst: 128.2 }), ...stint(41, 45, { run: 5, tst: 128.2, di: 2 }),
  ]);
  const row = pitTable(viewOf(records), ['3']).rows[0];
  assert.deepEqual(row.stops.map((stop) => stop.seconds), [42, 42, 43, null]);
  assert.equal(row.count, 4);
  assert.equal(row.meanSeconds, 43, '(42.4 + 42.4 + 43.4) / 3 = 42.7, not the mean of 42, 42 and 43');
  assert.deepEqual(row.stops.map((stop) => stop.shortest), [true, true, false, false]);
  // A bike without a stop: no stop cell, NB 0.
  const none = pitTable(viewOf(bikeLaps('4', stint(1, 20))), ['4']).rows[0];
  assert.deepEqual([none.stops.length, none.count, none.meanSeconds], [0, 0, null]);
});

test('σ badges and bests follow the value as written', () => {
  const cases = [[null, null, '—'], [0, 'excellent', '0.000s'], [999.4, 'excellent', '0.999s'], [999.6, 'good', '1.000s'],
    [1500, 'good', '1.500s'], [1999.4, 'good', '1.999s'], [1999.6, 'variable', '2.000s'], [2000, 'variable', '2.000s'], [5200, 'variable', '5.200s']];
  for (const [ms, badge, text] of cases) {
    assert.equal(sigmaBadge(ms), badge, String(ms));
    assert.equal(formatSigma(Number.isFinite(ms) ? Math.round(ms) : ms), text);
  }
  // Two riders, by rider and by team, sorted by σ: the steadier first, each best once.
  const steady = (lap) => ({ t: 140 + (lap % 2) * 0.5 });
  const records = [...bikeLaps('1', stint(1, 20, steady)), ...bikeLaps('2', stint(1, 20, (lap) => ({ t: 139 + (lap % 3) * 2.5 })))];
  const view = viewOf(records);
  const bySigma = regularityTable(view, ['1', '2'], { sort: 'sigma', percent: 10 });
  assert.deepEqual(bySigma.rows.map((row) => [row.number, row.badge]), [['1', 'excellent'], ['2', 'variable']]);
  assert.equal(bySigma.best.sigma, bySigma.rows[0].sigma);
  const byMean = regularityTable(view, ['1', '2'], { sort: 'mean', percent: 10, group: 'team' });
  assert.deepEqual(byMean.rows.map((row) => row.number), ['1', '2']);
  assert.equal(regularityTable(view, ['1'], { group: 'stint', percent: 10 }).rows.length, 1);
});

test('top laps and stints by 6-hour window: half-open windows, the lap-0 passing in none', () => {
  // Laps of 3 h each: lap 2 ends at exactly 6 h and belongs to [6 h, 12 h).
  const hours = 3 * 3600;
  const records = bikeLaps('1', [{ lap: 0, t: null }, { lap: 1, t: hours + 1 }, { lap: 2, t: hours - 1 }, { lap: 3, t: hours - 2 }, { lap: 4, t: hours - 3 }]);
  const view = viewOf(records);
  const lapsIn = (window) => fastestLaps(view, { count: 10, window }).map((lap) => lap.lap);
  assert.deepEqual(lapsIn([0, 6]), [1]);
  assert.deepEqual(lapsIn([6, 12]), [4, 3, 2]);
  assert.deepEqual(lapsIn(null), [4, 3, 2, 1]);
  // On the demonstration: the windows split the field's laps, none lost or counted twice.
  const all = fastestLaps(demo, { count: 1e6 }).length;
  const split = [[0, 6], [6, 12]].map((window) => fastestLaps(demo, { count: 1e6, window }).length);
  assert.equal(split[0] + split[1], all);
  assert.ok(split[0] > split[1] && split[1] > 0);
  const categories = fastestLaps(demo, { count: 5, passes: (bike) => bike.cat === 'SST' });
  assert.ok(categories.every((lap) => demo.snapshot.bikes.find((bike) => bike.number === lap.number).cat === 'SST'));
  // Best stints: means of clean laps, at least 3 of them in the window.
  const stints = bestStints(demo, { count: 3, percent: 10 });
  assert.deepEqual(stints.map((row) => row.rank), [1, 2, 3]);
  assert.ok(stints[0].mean <= stints[1].mean && stints.every((row) => row.cleanLaps >= 3));
  assert.deepEqual(bestStints(view, { count: 3, percent: 10 }).map((row) => [row.stint, row.cleanLaps]), [[2, 4]]);
  assert.deepEqual(bestStints(view, { count: 3, percent: 10, window: [0, 6] }), [], 'one lap in the window is no stint');
});

test('warm-up reads stints that begin at a pit exit, stint end those ended by a pit-in', () => {
  // Stint 1 from the start (no pit exit), stint 2 after a recorded stop (in lap 10 with
  // pin, out lap 11 slow), stint 3 running to the end.
  const records = bikeLaps('2', [
    ...stint(1, 9, (lap) => ({ t: 140 + lap / 10 })), { lap: 10, t: 150, pin: 1 },
    { lap: 11, t: 180, pout: 1, run: 2, tst: 40, di: 2 }, ...stint(12, 20, (lap) => ({ t: 139 + (lap - 11), run: 2, di: 2, tst: 40 })),
  ]);
  const view = viewOf(records);
  const warm = warmupSeries(view, ['2'], { mode: 'warmup', count: 3 });
  assert.deepEqual(warm.map((rider) => [rider.di, rider.stints, rider.points.map((p) => [p.x, p.y])]), [[2, 1, [[0, 180000], [1, 140000], [2, 141000], [3, 142000]]]]);
  const end = warmupSeries(view, ['2'], { mode: 'end', count: 2 });
  assert.deepEqual(end.map((rider) => [rider.di, rider.stints, rider.points.map((p) => [p.x, p.y])]), [[1, 1, [[-2, 140800], [-1, 140900], [0, 150000]]]]);
  assert.deepEqual(warmupSeries(view, ['2'], { mode: 'end', hiddenRiders: new Set(['2:1']) }), []);
  // The demonstration's stops leave out their pit-in lap: no out-lap point for them.
  assert.ok(warmupSeries(demo, ['30'], {}).every((rider) => rider.points[0].x === 1));
});

test('the lap history: a jump with a change of rider is PIT IN then PIT OUT, a glitch gap plain rows', () => {
  const records = bikeLaps('5', [
    ...stint(1, 30, { tst: 0 }), ...stint(32, 40, { di: 2, run: 2, tst: 40 }),
    ...stint(42, 45, { di: 2, run: 2, tst: 40 }),
  ]);
  const rows = lapHistory(viewOf(records), ['5'], { count: 20, sectors: 3 });
  const at = (lap) => rows.filter((row) => row.lap === lap).map((row) => [row.kind, row.ms, row.sectors]);
  assert.deepEqual(at(31), [['pitIn', null, [null, null, null]]]);
  assert.deepEqual(at(32).map(([kind]) => kind), ['pitOut']);
  assert.deepEqual(at(41), [['missing', null, [null, null, null]]], 'a glitch: a placeholder, no pit meaning');
  assert.deepEqual(at(42).map(([kind, ms]) => [kind, ms]), [['lap', 140000]]);
  assert.equal(rows.length, 20, 'the last 20 laps');
  assert.deepEqual(rows.map((row) => row.lap), Array.from({ length: 20 }, (_, i) => 26 + i));
  assert.equal(rows.find((row) => row.lap === 31).rider, 'DUPONT Jean', 'the rider who came in');
  // Filters: a rider, a team, a category.
  assert.ok(lapHistory(viewOf(records), ['5'], { count: 20, filters: { riders: new Set(['5:2']) } }).every((row) => row.di === 2));
  assert.deepEqual(lapHistory(viewOf(records), ['5'], { filters: { cats: new Set(['SST']) } }), []);
  // Colours: purple for the category's best (the field's), green for the bike's own.
  const field = viewOf([...bikeLaps('6', stint(1, 5, (lap) => ({ t: 140 - lap }))), ...bikeLaps('7', stint(1, 5, (lap) => ({ t: 142 - lap / 10 })))]);
  const marks = lapHistory(field, ['6', '7'], { count: 5, sectors: 3 }).filter((row) => row.marks.time).map((row) => [row.number, row.lap, row.marks.time]);
  assert.deepEqual(marks, [['6', 5, 'cat'], ['7', 5, 'pb']]);
  // Sorted in lap order across the bikes, a lap sent twice listed once.
  const twice = viewOf([...bikeLaps('6', [...stint(1, 3), { lap: 3, t: 140 }])]);
  assert.deepEqual(lapHistory(twice, ['6']).map((row) => row.lap), [1, 2, 3]);
});

test('the live backup keeps one session\'s notes and corrections, and another session replaces it', () => {
  const session = { source: 'ewc', event: 'E1', session: 'S1' };
  const written = withMembers(null, session, { notes: { stop: { 30: { 34: 'a' } } } });
  const { document: read } = readBackup(JSON.stringify({ ...written, messages: [1] }));
  assert.deepEqual(keptMembers(read, session, ['notes', 'fuelNotes']), { notes: { stop: { 30: { 34: 'a' } } } });
  assert.equal(keptMembers(read, { ...session, session: 'S2' }, ['notes']), null);
  // Same session: other members of the live context stay; another session starts afresh.
  assert.deepEqual(withMembers(read, session, { fuelNotes: { 30: { 1: 0.8 } } }).messages, [1]);
  const other = withMembers(read, { ...session, event: 'E2' }, { fuelNotes: {} });
  assert.deepEqual([other.messages, other.notes, other.session.event], [undefined, undefined, 'E2']);
  assert.deepEqual(readBackup(''), { none: true });
  for (const text of ['not json', '[]', '{"format":"other"}', JSON.stringify({ ...written, version: 99 })]) assert.match(readBackup(text).error, /./, text);
});
