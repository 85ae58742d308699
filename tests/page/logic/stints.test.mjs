import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { historyOf } from '../../../frontend/src/logic/derived.js';
import { pitTable } from '../../../frontend/src/logic/pit_table.js';
import { pitPhase, racingStints } from '../../../frontend/src/logic/stints.js';
import { demonstrationSession } from '../../../tools/race_fixtures/index.mjs';
import { bikeLaps, columnsOf, sessionOf, stint } from '../support/race_fixtures.mjs';

function historyFor(records, members = {}) {
  const { view, error } = loadRaceData(sessionOf(records, members));
  assert.equal(error, undefined);
  return historyOf(view, view.entries[0]);
}

const stopsOf = (history) => history.stops.map((stop) => [stop.label, stop.evidence, stop.inLap, stop.outLap, stop.pitInCreated]);

test('a stop in the demonstration form counts once, with its laps, whatever the order and the copies', () => {
  // lap 0 out of the pit lane; laps 1-10; lap 11 (the pit-in lap) missing; lap 12 the
  // stop record (pin, pout, poutf, next run, long time, more stand time); lap 13 the
  // pout-only record after it. The stop record comes twice, laps arrive out of order.
  const records = bikeLaps('30', [
    { lap: 0, t: 210, poutf: 1, tst: 11.5 },
    ...stint(1, 10, { tst: 11.5 }),
    { lap: 12, run: 2, ss: 1, t: 186, pin: 1, pout: 1, poutf: 1, tst: 53.9, di: 2 },
    { lap: 13, run: 2, ss: 2, pout: 1, tst: 53.9, di: 2 },
    ...stint(14, 20, (lap) => ({ run: 2, ss: lap - 12, tst: 53.9, di: 2 })),
  ]);
  const shuffled = [records[13], ...records.slice(0, 5), records[12], records[11], records[12], ...records.slice(5, 11), ...records.slice(14)];
  const history = historyFor(shuffled);
  assert.deepEqual(history.stints.map((s) => [s.label, s.firstLap, s.lastLap, s.laps, s.rider, s.ends]), [
    ['R1', 0, 0, 1, 1, 'start'],
    ['R2', 1, 11, 11, 1, 'stop'],
    ['R3', 12, 20, 9, 2, null],
  ]);
  assert.deepEqual(stopsOf(history), [['R2\u2192R3', 'flag', 11, 12, true]]);
  const [stop] = history.stops;
  assert.equal(stop.official, true);
  assert.equal(Math.round(stop.duration), 42, 'the lap-0 stand time is not counted');
  const pitIn = history.laps.find((lap) => lap.lap === 11);
  assert.deepEqual([pitIn.pitIn, pitIn.inLap, pitIn.ms], [true, true, null]);
  assert.equal(history.laps.find((lap) => lap.lap === 12).outLap, true);
  assert.equal(racingStints(history).length, 2, 'the lap-0 stint is left out of counts');
});

test('the stop rules apply in their order of evidence', () => {
  const normal = (first, last, fields = {}) => stint(first, last, fields);
  const riderTwo = (first, last) => stint(first, last, { di: 2 });
  // [what, records, pit events, expected stops [label, evidence, in lap, out lap, created pit-in]]
  const cases = [
    ['live form: pit-in flag on the in lap, pit-out on the next', [...normal(1, 5), { lap: 6, pin: 1 }, { lap: 7, pout: 1, t: 175, di: 2 }, ...riderTwo(8, 10)], [],
      [['R1\u2192R2', 'flag', 6, 7, false]]],
    ['the stop counter, at the nearest earlier lap with evidence', [...normal(1, 5), { lap: 6, t: 150, tst: 30 }, ...normal(7, 10, { tst: 30 })], [{ n: 'B', lap: 9, count: 1, kind: 'counter' }],
      [['R1\u2192R2', 'counter', 5, 6, false]]],
    ['a counter rise explains a flagged stop, and adds none', [...normal(1, 5), { lap: 6, pin: 1, pout: 1, t: 180 }, ...normal(7, 10)], [{ n: 'B', lap: 8, count: 1, kind: 'counter' }],
      [['R1\u2192R2', 'flag', 5, 6, false]]],
    ['a missing lap and a rider change: PIT IN 31, PIT OUT 32', [...normal(1, 30), ...riderTwo(32, 35)], [],
      [['R1\u2192R2', 'gap', 31, 32, true]]],
    ['a missing lap with nothing else is a glitch', [...normal(1, 30), ...normal(32, 35)], [], []],
    ['a pit-out flag the timing did not count, with the stand time rising', [...normal(1, 5), { lap: 6, pout: 1, t: 175, tst: 30 }, ...normal(7, 10, { tst: 30 })], [],
      [['R1\u2192R2', 'pitout', 5, 6, false]]],
    ['a pit-out flag with a change of rider', [...normal(1, 5), { lap: 6, poutf: 1, t: 181, di: 2 }, ...riderTwo(7, 10)], [],
      [['R1\u2192R2', 'pitout', 5, 6, false]]],
    ['a pit exit with no standstill is a ride-through, even on a slow lap', [...normal(1, 5), { lap: 6, poutf: 1, t: 182 }, { lap: 7, pout: 1 }, ...normal(8, 10)], [], []],
    ['a long lap with a change of rider', [...normal(1, 5), { lap: 6, t: 170, di: 2 }, ...riderTwo(7, 10)], [],
      [['R1\u2192R2', 'rider', 5, 6, false]]],
    ['a long lap alone (traffic, Safety Car) is no stop', [...normal(1, 5), { lap: 6, t: 170 }, ...normal(7, 10)], [], []],
    ['a change of rider index alone is no stop', [...normal(1, 5), ...riderTwo(6, 10)], [], []],
    ['the first lap seen is never a refuelling lap', [{ lap: 1, pin: 1, pout: 1, t: 190 }, { lap: 2, pout: 1 }, ...normal(3, 8)], [], []],
    ['a counter rise at the first lap seen is no stop', normal(1, 8), [{ n: 'B', lap: 1, count: 1, kind: 'counter' }], []],
  ];
  for (const [what, laps, pitEvents, expected] of cases) {
    const history = historyFor(bikeLaps('B', laps), { pitEvents });
    assert.deepEqual(stopsOf(history), expected, what);
    assert.equal(history.stints.length, expected.length + 1, what);
  }
});

test('a stint of 10 timed laps and its untimed pit-in lap counts 11 laps', () => {
  const history = historyFor(bikeLaps('B', [...stint(1, 10), { lap: 12, pin: 1, pout: 1, t: 185, run: 2 }, ...stint(13, 15, { run: 2 })]));
  assert.equal(history.stints[0].laps, 11);
  assert.equal(history.laps.filter((lap) => lap.stint === 1 && lap.ms !== null).length, 10);
});

test('a red flag ends the stint without a stop, from the saved flag history', () => {
  // Laps of 140 s: lap 20 ends at 2800 s. Red from 2810 s to 4000 s; lap 21 is completed after it.
  const laps = [...stint(1, 20), { lap: 21, t: 1300 }, ...stint(22, 30)];
  const flagHistory = [{ flag: 'GREEN', state: 'green', t: 0 }, { flag: 'RED', state: 'red', t: 2810 }, { flag: 'GREEN', state: 'green', t: 4000 }];
  const history = historyFor(bikeLaps('B', laps), { flagHistory });
  assert.deepEqual(history.stints.map((s) => [s.firstLap, s.lastLap, s.ends]), [[1, 20, 'red'], [21, 30, null]]);
  assert.deepEqual(history.stops, []);
  // A red flag still running cuts nothing yet; a stop made during the red period is the only cut.
  assert.equal(historyFor(bikeLaps('B', laps), { flagHistory: flagHistory.slice(0, 2) }).stints.length, 1);
  const pitted = [...stint(1, 20), { lap: 21, t: 1300, pin: 1, pout: 1, tst: 900 }, ...stint(22, 30, { tst: 900 })];
  const withStop = historyFor(bikeLaps('B', pitted), { flagHistory });
  assert.deepEqual(withStop.stints.map((s) => [s.firstLap, s.ends]), [[1, 'stop'], [21, null]]);
  assert.equal(withStop.stops.length, 1);
});

test('after the chequered flag re-sent rows with pit stamps make no stop', () => {
  const laps = [...stint(1, 10), { lap: 11, pin: 1, pout: 1, t: 190, tst: 40 }];
  const flagHistory = [{ flag: 'GREEN', state: 'green', t: 0 }, { flag: 'STOP', state: 'chequered', t: 1450 }];
  assert.deepEqual(historyFor(bikeLaps('B', laps), { flagHistory }).stops, []);
  assert.equal(historyFor(bikeLaps('B', laps)).stops.length, 1);
  // The badges read the lap records, never the bike's pit fields: at the flag nothing shows,
  // even with the re-sent row's pit stamps.
  const view = loadRaceData(sessionOf(bikeLaps('B', laps), { flagHistory, bikes: [{ number: 'B', pitIn: true, pitOut: true }] })).view;
  const phase = (race) => pitPhase(historyOf(view, view.entries[0]), view.snapshot.cols, { race, flagHistory }).phase;
  assert.equal(phase({ flag: 'GREEN' }), '', 'a row re-sent after the flag makes no badge');
  assert.equal(phase({ flag: 'STOP', remaining: '00:00:00' }), '');
  const unflagged = loadRaceData(sessionOf(bikeLaps('B', laps), { bikes: [{ number: 'B', pitIn: true }] })).view;
  const badge = (race) => pitPhase(historyOf(unflagged, unflagged.entries[0]), unflagged.snapshot.cols, { race }).phase;
  assert.deepEqual([{ flag: 'GREEN' }, { flag: 'STOP', remaining: '00:42:10' }, { flag: 'CHEQUERED' }, { flag: 'STOP', remaining: '00:00:00' }].map(badge),
    ['out', 'out', '', '']);
});

test('stop durations: stand time rises, estimates from a typical lap, never negative', () => {
  // [what, laps, expected [duration rounded or null, official]]
  const cases = [
    ['stand time: its rise since the previous stop', [...stint(1, 5, { tst: 0 }), { lap: 6, pin: 1, pout: 1, t: 185, tst: 44.2 }, ...stint(7, 10, { tst: 44.2 }), { lap: 11, pin: 1, pout: 1, t: 186, tst: 87.4 }, ...stint(12, 14, { tst: 87.4 })],
      [[44, true], [43, true]]],
    ['a falling stand time is a glitch', [...stint(1, 5, { tst: 30 }), { lap: 6, tst: 0 }, ...stint(7, 8, { tst: 30 }), { lap: 9, pin: 1, pout: 1, t: 185, tst: 72 }, ...stint(10, 12, { tst: 72 })],
      [[42, true]]],
    ['no stand time: the out lap minus the typical lap', [...stint(1, 5, { tst: null }), { lap: 6, pin: 1, pout: 1, t: 183, tst: null }, ...stint(7, 10, { tst: null })],
      [[43, false]]],
    ['an out lap no longer than a typical lap gives no duration', [...stint(1, 5, { tst: null }), { lap: 6, pin: 1, pout: 1, t: 139, tst: null }, ...stint(7, 10, { tst: null })],
      [[null, false]]],
    ['a stop of several hours counts in full', [...stint(1, 5), { lap: 6, pin: 1, pout: 1, t: 6009, tst: 5870 }, ...stint(7, 8, { tst: 5870 })],
      [[5870, true]]],
  ];
  for (const [what, laps, expected] of cases) {
    const history = historyFor(bikeLaps('B', laps));
    assert.deepEqual(history.stops.map((stop) => [stop.duration === null ? null : Math.round(stop.duration), stop.official]), expected, what);
    for (const stop of history.stops) assert.ok(stop.duration === null || stop.duration > 0, what);
  }
});

test('the demonstration with its stand times blanked: each stop is its record less a typical lap per lap it spans', () => {
  // Bike 30's stop records span the pit-in lap the timing left out, the stop and the out
  // lap; without stand times the stop is the time lost against two typical laps (pit
  // lane, stand and the slower in lap: some 30 s more than the 42-44 s on the stand).
  const demo = demonstrationSession();
  demo.cols.tst = demo.cols.tst.map(() => null);
  const { view } = loadRaceData(demo);
  const history = historyOf(view, view.byKey['30']);
  assert.deepEqual(history.stops.map((stop) => [stop.inLap, stop.outLap, stop.official]),
    [[33, 34, false], [60, 61, false], [93, 94, false], [120, 121, false], [143, 144, false], [169, 170, false]]);
  assert.deepEqual(pitTable(view, ['30']).rows[0].stops.map((stop) => stop.seconds), [72, 74, 74, 78, 73, 73]);
  for (const stop of history.stops) {
    const record = history.laps.find((lap) => lap.lap === stop.outLap);
    assert.equal(Math.round(stop.duration * 1000), record.ms - 2 * history.typicalMs);
  }
});

test('untimed laps never count as a time, a best or a zero', () => {
  const history = historyFor(bikeLaps('B', [{ lap: 0, t: 0, poutf: 1 }, { lap: 1, t: null }, { lap: 2, t: 0 }, { lap: 3, t: 141.5 }, { lap: 4, t: -3 }, { lap: 5, t: 140.25 }]));
  assert.equal(history.bestMs, 140250);
  assert.equal(history.bestLap, 5);
  assert.deepEqual(history.laps.filter((lap) => lap.ms !== null).map((lap) => lap.lap), [3, 5]);
});

test('a stop counter kept as a pit event survives an export and a reload', async () => {
  const { toDocument } = await import('../../../frontend/src/logic/snapshot.js');
  const records = bikeLaps('7', [...stint(1, 5), { lap: 6, t: 150, tst: 31 }, ...stint(7, 8, { tst: 31 })]);
  const first = loadRaceData(sessionOf(records.slice(0, 5), { bikes: [{ number: 7, pitStops: 0 }] }));
  first.data.apply({ cols: columnsOf(records.slice(5)) });
  const { view } = first.data.apply({ bikes: [{ number: '7', pitStops: 1 }] });
  assert.deepEqual(view.snapshot.pitEvents, [{ n: '7', lap: 8, count: 1, kind: 'counter' }]);
  assert.equal(historyOf(view, view.entries[0]).stops.length, 1);
  const reloaded = loadRaceData(JSON.parse(JSON.stringify(toDocument(view.snapshot)))).view;
  assert.deepEqual(stopsOf(historyOf(reloaded, reloaded.entries[0])), [['R1\u2192R2', 'counter', 5, 6, false]]);
  // A jump of the counter, or the first value seen, is no pit event.
  const jumped = first.data.apply({ bikes: [{ number: '7', pitStops: 3 }] }).view;
  assert.equal(jumped.snapshot.pitEvents.length, 1);
});
