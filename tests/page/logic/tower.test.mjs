import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationSession, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { racePlan } from '../../../frontend/src/logic/race_plan.js';
import { regularityTable } from '../../../frontend/src/logic/regularity.js';
import { riderRecap } from '../../../frontend/src/logic/rider_recap.js';
import { NEUTRAL_FILTERS } from '../../../frontend/src/logic/filters.js';
import { formatGap, gapBetween } from '../../../frontend/src/logic/gaps.js';
import { lapTarget } from '../../../frontend/src/logic/lap_target.js';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import {
  animationTime, bikeStatus, brandLogo, pitBlinkStart, recordClass, statusClock, stintGauge, towerRows, visibleSectors,
} from '../../../frontend/src/logic/tower.js';
import { moveColumn, normaliseLayout, shownColumns, standardLayout } from '../../../frontend/src/logic/tower_columns.js';
import { lastPassingTime } from '../../../frontend/src/core/session_clock.js';
import { createReplayCursor, prepareReplay } from '../../../frontend/src/logic/replay.js';
import { checkSessionFile } from '../../../frontend/src/logic/session_files.js';
import { bikeLaps, sessionOf, stint } from '../support/race_fixtures.mjs';

const NO_SELECTION = { bikes: [], reference: null, pinned: [] };

function tower(document, options = {}) {
  const { view, error } = loadRaceData(document);
  assert.equal(error, undefined);
  const lastPassing = lastPassingTime(view.snapshot);
  return towerRows(view, {
    selection: NO_SELECTION, filters: NEUTRAL_FILTERS, threshold: 10, now: lastPassing, lastPassing, lapTargetOf: () => 28, ...options,
  });
}
const byNumber = (model) => new Map(model.rows.map((row) => [row.number, row]));

test('rows: pinned bikes first, then the standings; each bike once; suffixed numbers and 0 are bikes of their own', () => {
  const numbers = ['37', '0', '37T', '37T2', '12'];
  const records = numbers.flatMap((n, i) => bikeLaps(n, stint(1, 3, { t: 140 + i })));
  const bikes = numbers.map((number, i) => ({ number, pos: i + 1, cat: number === '12' ? 'SST' : 'EWC', team: number.startsWith('37') ? 'Team 37' : 'Other' }));
  const race = sessionOf(records, { bikes: [...bikes, { number: '37T', team: 'Team 37 again' }] });
  const order = (options) => tower(race, options).rows.map((row) => row.number);
  assert.deepEqual(order(), ['37', '0', '37T', '37T2', '12']);
  assert.deepEqual(order({ selection: { bikes: ['0'], reference: null, pinned: ['12', '37T'] } }), ['37T', '12', '37', '0', '37T2']);
  assert.deepEqual(order({ selection: { ...NO_SELECTION, pinned: ['12'] }, filters: { ...NEUTRAL_FILTERS, category: 'EWC', team: 'team 37' } }),
    ['12', '37', '37T', '37T2'], 'a pinned bike stays on top when it fails a filter');
  const rows = tower(race, { selection: { bikes: ['0', '37T'], reference: '37T', pinned: ['0'] } }).rows;
  assert.equal(new Set(rows.map((row) => row.colourToken)).size, rows.length, 'each bike its own colour');
  assert.deepEqual(rows.filter((row) => row.selected || row.pinned || row.reference).map((row) => [row.number, row.selected, row.pinned, row.reference]),
    [['0', true, true, false], ['37T', true, false, true]]);
  // Practice ranks by best lap; the gaps are best-lap differences, to the leader and to the bike ahead.
  const practice = tower({ ...race, race: { name: 'Essais libres', session_type: 'practice' } });
  assert.deepEqual(practice.rows.map((row) => [row.number, row.gap, row.gapPrev]),
    [['37', '-', ''], ['0', '+1.000', '+1.000'], ['37T', '+2.000', '+1.000'], ['37T2', '+3.000', '+1.000'], ['12', '+4.000', '+1.000']]);
});

test('gaps compare crossings of the same lap: the leader "-", "+1 Lp." from the lap the leader gained, seconds below it', () => {
  // Laps of 100 s for the leader, crossing at 100, 200 … 1000 s.
  const leader = bikeLaps('1', stint(1, 10, { t: 100 }));
  // [what, records of bike 2, gap to the leader]
  const cases = [
    ['same lap, 40 s later', bikeLaps('2', stint(1, 9, { t: 104.4444 })), '+40.0'],
    ['crossing just before the leader gains its lap', bikeLaps('2', [...stint(1, 8, { t: 110 }), { lap: 9, t: 119.9, race: 999.9 }]), '+99.9'],
    ['crossing at the very moment the leader gains it', bikeLaps('2', [...stint(1, 8, { t: 110 }), { lap: 9, t: 120, race: 1000 }]), '+1 Lp.'],
    ['a lap and a bit down', bikeLaps('2', stint(1, 8, { t: 113 })), '+1 Lp.'],
    ['two laps and a bit down', bikeLaps('2', stint(1, 8, { t: 126 })), '+2 Lp.'],
    ['three laps down', bikeLaps('2', stint(1, 7, { t: 145 })), '+3 Lp.'],
  ];
  for (const [what, records, expected] of cases) {
    const model = tower(sessionOf([...leader, ...records], { bikes: [{ number: '1', pos: 1 }, { number: '2', pos: 2 }] }));
    assert.deepEqual(model.rows.map((row) => row.gap), ['-', expected], what);
    assert.equal(model.rows[1].gapPrev, expected, what);
  }
  // Two bikes both three laps down and 40 s apart: 40 s between them, not a lap.
  const third = bikeLaps('3', stint(1, 7, { t: 145 }));
  const fourth = bikeLaps('4', [...stint(1, 6, { t: 145 }), { lap: 7, t: 185 }]);
  const model = tower(sessionOf([...leader, ...third, ...fourth], { bikes: ['1', '3', '4'].map((number, i) => ({ number, pos: i + 1 })) }));
  assert.deepEqual(model.rows.map((row) => [row.gap, row.gapPrev]), [['-', ''], ['+3 Lp.', '+3 Lp.'], ['+3 Lp.', '+40.0']]);
  // The timing's own gap text is kept as it comes.
  const timed = tower(sessionOf([...leader, ...third], { bikes: [{ number: '1', pos: 1, gapFirst: '-' }, { number: '3', pos: 2, gapFirst: '+2 Lp.' }] }));
  assert.equal(timed.rows[1].gap, '+2 Lp.');
});

test('a bike ahead that passed a stopped bike is a lower bound, and a missing crossing tells nothing', () => {
  const view = (records) => loadRaceData(sessionOf(records)).view;
  const entry = (v, n) => v.byKey[n];
  // Bike 9 stopped after lap 5 at 500 s; bike 8 crossed lap 5 only at 600 s and went on.
  const passed = view([...bikeLaps('9', stint(1, 5, { t: 100 })), ...bikeLaps('8', stint(1, 8, { t: 120 }))]);
  assert.equal(formatGap(gapBetween(passed, entry(passed, '8'), entry(passed, '9'))), '+2 Lp.');
  const justPassed = view([...bikeLaps('9', stint(1, 5, { t: 100 })), ...bikeLaps('8', stint(1, 6, { t: 110 }))]);
  assert.equal(gapBetween(justPassed, entry(justPassed, '8'), entry(justPassed, '9')), null, 'in the pits, perhaps: wait for its crossing');
  // The bike ahead's pit-in lap 5 is missing from the feed.
  const missing = view([...bikeLaps('8', [...stint(1, 4, { t: 100 }), { lap: 6, t: 230, race: 630 }]), ...bikeLaps('9', stint(1, 5, { t: 105 }))]);
  assert.equal(gapBetween(missing, entry(missing, '8'), entry(missing, '9')), null);
});

test('status: "✕" after more than six minutes without a crossing on the session clock, frozen at the flag; "P" first', () => {
  // [phase, seconds since the last crossing, status]
  const cases = [['', 360, 'track'], ['', 360.001, 'stopped'], ['', 361, 'stopped'], ['in', 4000, 'pit'], ['outLap', 30, 'outLap'], ['outLap', 400, 'stopped']];
  for (const [phase, silence, status] of cases) assert.equal(bikeStatus(phase, silence), status, `${phase} ${silence}`);
  const history = [{ state: 'green', t: 0 }, { state: 'red', t: 5000 }];
  // [race header, flag history, clock]
  const clocks = [
    [{ flag: 'GREEN' }, [], 9000],
    [{ flag: 'RED' }, history, 5000],
    [{ flag: 'RED' }, [], 7000],
    [{ flag: 'STOP', remaining: '00:00:00' }, [...history, { state: 'chequered', t: 6000 }], 6000],
    [{ flag: 'STOP', remaining: '00:00:00' }, [], 7000],
    [{ flag: 'STOP', remaining: '01:00:00' }, history, 5000],
  ];
  for (const [race, flagHistory, clock] of clocks) assert.equal(statusClock({ race, flagHistory }, 9000, 7000), clock, JSON.stringify(race));
  // Through the race model: the clock is the live time, the finish holds it.
  const records = [...bikeLaps('1', stint(1, 10, { t: 100 })), ...bikeLaps('2', stint(1, 4, { t: 100 }))];
  const status = (now, race) => byNumber(tower(sessionOf(records, { race }), { now })).get('2').status;
  assert.equal(status(760, { flag: 'GREEN' }), 'track', '6:00 after its crossing of lap 4');
  assert.equal(status(761, { flag: 'GREEN' }), 'stopped', '6:01');
  assert.equal(status(5000, { flag: 'STOP', remaining: '00:00:00' }), 'stopped', 'silent long before the finish');
  assert.equal(byNumber(tower(sessionOf(records, { race: { flag: 'STOP', remaining: '00:00:00' } }), { now: 5000 })).get('1').status, 'track');
});

test('the finished demonstration: no "P", no pit badge, and "✕" only on the early retirements', () => {
  const model = tower(demonstrationSession());
  assert.equal(model.rows.length, 50);
  assert.deepEqual(model.rows.map((row) => row.pos), Array.from({ length: 50 }, (_, i) => i + 1));
  assert.deepEqual(model.rows.filter((row) => row.pitPhase || row.status === 'pit' || row.gauge.stage !== 'run'), []);
  // The timing names no rider for seven bikes: six retired hours before the end, and
  // bike 30 stopped on track 359.7 s before the last passing, not yet six minutes.
  assert.deepEqual(demonstrationSession().bikes.filter((bike) => bike.currentDriverIdx === 0).map((bike) => String(bike.number)).sort(),
    ['111', '191', '199', '30', '44', '52', '66']);
  assert.deepEqual(model.rows.filter((row) => row.status === 'stopped').map((row) => row.number).sort(), ['111', '191', '199', '44', '52', '66']);
  assert.equal(model.hasSector4, true);
  assert.deepEqual(model.rows.slice(0, 3).map((row) => [row.gap, row.gapPrev]), [['-', ''], ['+96.2', '+96.2'], ['+100.0', '+3.8']]);
});

test('sectors show as crossed, by the time since the line, and stay 20 s after it', () => {
  const cols = { i1: [30], i2: [40], i3: [35], i4: [null] };
  const last = { row: 0, lap: 7, race: 1000 };
  const shown = (partial, clock) => visibleSectors(cols, last, partial, clock).map((sector) => sector?.value ?? null);
  // [partial of lap 8, clock, sectors]
  const cases = [
    [null, 1000, [30, 40, 35, null]],
    [null, 1020, [30, 40, 35, null]],
    [null, 1020.001, [null, null, null, null]],
    // The next lap's sector 1 crossed, sectors 2 and 3 still the previous lap's values.
    [{ lap: 8, i1: 31, i2: 40, i3: 35 }, 1031, [31, null, null, null]],
    [{ lap: 8, i1: 31, i2: 40, i3: 35 }, 1015, [30, 40, 35, null]],
    [{ lap: 8, i1: 31, i2: 40, i3: 35 }, 1071, [31, 40, null, null]],
    [{ lap: 8, i1: 31, i2: 40, i3: 35 }, 1070.9, [31, null, null, null]],
    [{ lap: 7, i1: 31 }, 1005, [30, 40, 35, null]],
  ];
  for (const [partial, clock, expected] of cases) assert.deepEqual(shown(partial, clock), expected, `${JSON.stringify(partial)} at ${clock}`);
  // A first lap has no earlier lap to leave stale values: its partial shows as it comes.
  assert.deepEqual(visibleSectors(cols, null, { lap: 1, i1: 33 }, null).map((sector) => sector?.value ?? null), [33, null, null, null]);
  // S4 exists only when some lap holds a fourth sector.
  const three = sessionOf(bikeLaps('1', stint(1, 3)));
  assert.equal(tower(three).hasSector4, false);
  assert.equal(tower(sessionOf(bikeLaps('1', [...stint(1, 2), { lap: 3, i4: 12.5 }]))).hasSector4, true);
  const layout = standardLayout();
  assert.equal(shownColumns(layout, { hasSector4: false }).some((item) => item.id === 's4'), false);
  assert.equal(shownColumns(layout, { hasSector4: true }).some((item) => item.id === 's4'), true);
});

test('purple is the best of the category and moves from A to B in the update where B beats A; green is a personal best', () => {
  assert.deepEqual([[30, 31, 30], [30.5, 30.5, 30], [31, 30.5, 30], [null, 30, 30]].map(([value, own, cat]) => recordClass(value, own, cat)),
    ['clap-p', 'clap-g', '', '']);
  assert.equal(recordClass(290, 285, 290, true), 'clap-p', 'a top speed is best when highest');
  const a = bikeLaps('A', stint(1, 5, (lap) => ({ t: lap === 3 ? 136 : 138, i1: lap === 3 ? 30 : 31 })));
  const b = bikeLaps('B', stint(1, 4, { t: 137, i1: 30.5 }));
  const c = bikeLaps('C', stint(1, 5, { t: 139, i1: 32 }));
  const bikes = [{ number: 'A', pos: 1, cat: 'EWC' }, { number: 'B', pos: 2, cat: 'EWC' }, { number: 'C', pos: 3, cat: 'SST' }];
  const { data, view } = loadRaceData(sessionOf([...a, ...b, ...c], { bikes }));
  const draw = (v, now) => byNumber(towerRows(v, { selection: NO_SELECTION, filters: NEUTRAL_FILTERS, threshold: 10, now, lastPassing: now, lapTargetOf: () => 28 }));
  const before = draw(view, 690);
  assert.deepEqual(['A', 'B', 'C'].map((n) => before.get(n).bestPurple), [true, false, true], 'each category has its own purple');
  // B's lap 5: 135.5 with a 29.8 first sector, a pit-lane lap of A with a 20 s sector makes no record.
  const next = data.apply({ cols: sessionOf([...bikeLaps('B', [{ lap: 5, t: 135.5, i1: 29.8, race: 683.5 }]), ...bikeLaps('A', [{ lap: 6, t: 190, i1: 20, pin: 1, race: 880 }])]).cols }).view;
  const after = draw(next, 684);
  assert.deepEqual(['A', 'B', 'C'].map((n) => after.get(n).bestPurple), [false, true, true]);
  assert.equal(after.get('B').lastClass, 'clap-p');
  assert.deepEqual(after.get('B').sectors[0].cls, 'clap-p');
  assert.deepEqual(after.get('B').lastRecord, { key: 'lap:5:135500', at: 683.5 });
  const laterA = draw(next, 885).get('A');
  assert.equal(laterA.sectors[0].cls, '', 'a pit-lane sector is no record');
});

test('pit badges from the records: a pin+pout record is a completed stop, "PIT OUT" until the next lap', () => {
  const base = stint(1, 10);
  // [what, records, partial of the lap in progress, phase]
  const cases = [
    ['on track', base, null, ''],
    ['a record with pin and pout', [...base, { lap: 12, run: 2, t: 190, pin: 1, pout: 1, tst: 40 }], null, 'out'],
    ['the lap after it', [...base, { lap: 12, run: 2, t: 190, pin: 1, pout: 1, tst: 40 }, { lap: 13, run: 2 }], null, ''],
    ['in lap flagged alone: in the pits', [...base, { lap: 11, pin: 1 }], null, 'in'],
    ['then its out lap completed', [...base, { lap: 11, pin: 1 }, { lap: 12, pout: 1, t: 185, di: 2 }], null, 'out'],
    ['the first lap seen never', [{ lap: 1, pin: 1 }], null, ''],
    ['a lap gap with a change of rider splits the stint, no badge where the feed has pit flags', [...base, { lap: 12, di: 2, t: 180 }, { lap: 13, di: 2, pout: 1 }, { lap: 14, di: 2 }], null, ''],
  ];
  for (const [what, laps, partial, phase] of cases) {
    const document = sessionOf(bikeLaps('B', laps));
    if (partial) Object.assign(document, { partials: [{ n: 'B', ...partial }] });
    const { view } = loadRaceData(document);
    const now = Math.max(lastPassingTime(view.snapshot), partial?.race ?? 0) + 10;
    const rows = towerRows(view, { selection: NO_SELECTION, filters: NEUTRAL_FILTERS, threshold: 10, now, lastPassing: now, lapTargetOf: () => 28 });
    assert.equal(rows.rows[0].pitPhase, phase, what);
    assert.equal(rows.rows[0].status, { in: 'pit', outLap: 'outLap' }[phase] ?? 'track', what);
  }
  // Without pit flags in the feed (national series), the gap-created stop shows its badge.
  const { view } = loadRaceData(sessionOf(bikeLaps('B', [...base, { lap: 12, di: 2, t: 180 }])));
  assert.equal(towerRows(view, { selection: NO_SELECTION, filters: NEUTRAL_FILTERS, threshold: 10, now: 1640, lastPassing: 1640 }).rows[0].pitPhase, 'out');
  // Under a red flag, a pit lap completed during the red period keeps the bike in the pits.
  const red = sessionOf(bikeLaps('B', [...base, { lap: 11, t: 200, pin: 1, pout: 1, tst: 30, run: 2 }]), {
    race: { flag: 'RED' }, flagHistory: [{ state: 'green', t: 0 }, { state: 'red', t: 1450 }],
  });
  assert.equal(tower(red).rows[0].pitPhase, 'in');
  assert.equal(tower(red).rows[0].status, 'pit');
});

test('the demonstration replayed: every stop shows "P" and "PIT IN", then "↗", then "PIT OUT", never "✕"', () => {
  // The timing leaves most pit-in laps out and flags the record of the out lap, whose
  // time holds the pit-in lap, the stop and the out lap: 260 of the 309 run past 6 minutes.
  const demo = checkSessionFile(demonstrationSession()).document;
  const { replay } = prepareReplay(demo);
  const { cols } = demo;
  const stops = [];
  for (let row = 0; row < cols.n.length; row += 1) {
    if (cols.pin[row] === 1) stops.push({ number: String(cols.n[row]), from: cols.race[row] - cols.t[row], to: cols.race[row], seen: new Set() });
  }
  assert.equal(stops.length, 309);
  assert.equal(stops.filter((stop) => stop.to - stop.from > 360).length, 260);
  const cursor = createReplayCursor(replay);
  const { data } = loadRaceData(cursor.seek(0));
  let view = data.view();
  // Every 40 s: a stop stands at least a minute in the pit lane, a lap takes two.
  for (let now = 40; now < replay.end; now += 40) {
    const batch = cursor.advance(now);
    if (batch) view = data.apply(batch, { recorded: true }).view;
    const open = stops.filter((stop) => stop.from < now && now < stop.to + 60);
    if (!open.length) continue;
    const rows = byNumber(towerRows(view, { selection: NO_SELECTION, filters: NEUTRAL_FILTERS, threshold: 10, now, lastPassing: now, lapTargetOf: () => 28 }));
    for (const stop of open) {
      const row = rows.get(stop.number);
      if (row.status !== 'track' || row.pitPhase) stop.seen.add(row.status === 'stopped' ? '✕' : now < stop.to ? `${row.status}:${row.pitPhase}` : row.pitPhase);
    }
  }
  // Bike 15 leaves its last stop two minutes after the chequered flag, when no pit state shows.
  const counts = {};
  for (const stop of stops) for (const seen of stop.seen) counts[seen] = (counts[seen] ?? 0) + 1;
  assert.deepEqual(counts, { 'pit:in': 309, 'outLap:outLap': 308, out: 308 });
});

test('a red flag stops the six-minute silence clock of the tower and of the views alike', () => {
  // Half an hour of red flag: the bikes wait in the pit lane, then restart; the lap that
  // took them in and the one that took them out again are one record after the restart.
  const race = makeRace({ hours: 2, count: 10, seed: 5, classes: { EWC: 10 }, redFlags: [[3000000, 4800000]], safetyCars: [] });
  const { replay } = prepareReplay(race);
  const numbers = race.bikes.map((bike) => String(bike.number));
  // [race time, what]
  for (const [now, what] of [[3300, 'five minutes into the red'], [4700, 'at its end'], [4850, 'just after the restart'], [4950, 'on the laps out of the pit lane']]) {
    const view = loadRaceData(createReplayCursor(replay).seek(now)).view;
    const rows = towerRows(view, { selection: NO_SELECTION, filters: NEUTRAL_FILTERS, threshold: 10, now, lastPassing: now, lapTargetOf: () => 28 }).rows;
    assert.deepEqual(rows.filter((row) => row.status === 'stopped').map((row) => row.number), [], what);
    const recap = riderRecap(view, numbers, { percent: 10, exclude: true, finishersOnly: true, clock: 'replay', now });
    assert.equal(recap.bikes.length, 10, `${what}: "Motos ayant fini seulement" keeps the bikes in the race`);
    assert.equal(recap.bikes.filter((bike) => bike.riders.some((rider) => rider.onTrack !== null)).length, 10, `${what}: "EN PISTE"`);
    if (now === 4700) {
      const atRed = riderRecap(loadRaceData(createReplayCursor(replay).seek(3000)).view, numbers, { percent: 10, exclude: true, clock: 'replay', now: 3000 });
      assert.deepEqual(recap.bikes.map((bike) => bike.totalSeconds), atRed.bikes.map((bike) => bike.totalSeconds), 'no seat time under the red flag');
    }
    assert.equal(regularityTable(view, numbers, { percent: 10, finishersOnly: true, now }).rows.length > 0, true, what);
    assert.equal(racePlan(view, numbers, { percent: 10, now, stintSetting: 28 }).rows.filter((row) => row.projection).length, 10, `${what}: projected stops`);
  }
});

test('a pit entry blinks for 20 s of session time, in phase with the entry; the phase survives a redraw', () => {
  assert.equal(pitBlinkStart(1005, 1000, 50_000), 45_000, 'counted from the entry, 5 s before');
  assert.equal(pitBlinkStart(1020, 1000, 50_000), 30_000);
  assert.equal(pitBlinkStart(1020.5, 1000, 50_000), null, 'steady after 20 s');
  assert.equal(pitBlinkStart(null, 1000, 50_000), null);
  // The same start drawn later, elsewhere (a moved row), stands at the same point.
  const start = pitBlinkStart(1005, 1000, 50_000);
  assert.equal(animationTime(start, 50_000), 5000);
  assert.equal(animationTime(start, 52_345), 7345);
  assert.equal(animationTime(60_000, 50_000), 0);
});

test('the stint gauge: laps since the stop against the lap target, at least one lap, the fill clamped', () => {
  const context = { tankCapacity: 24, fuelTarget: 28 };
  assert.deepEqual([
    lapTarget({}, context),
    lapTarget({}, { ...context, consumption: 24 / 33 }),
    lapTarget({ number: '5' }, { ...context, consumption: (bike) => (bike.number === '5' ? 0.89 : null) }),
    lapTarget({}, { ...context, consumption: 0 }),
    lapTarget({}, { tankCapacity: 24, fuelTarget: 0 }),
    lapTarget({}, { ...context, consumption: 40 }),
  ], [28, 33, 26, 28, 1, 1]);
  // [laps, target, fill, stage]
  const cases = [[0, 28, 0, 'run'], [14, 28, 0.5, 'run'], [25, 28, 25 / 28, 'window'], [27, 28, 27 / 28, 'box'], [40, 28, 1, 'box'], [3, 1, 1, 'box'], [-2, 0, 0, 'box']];
  for (const [laps, target, fill, stage] of cases) {
    const gauge = stintGauge(laps, target);
    assert.deepEqual([gauge.fill, gauge.stage], [fill, stage], `${laps}/${target}`);
    assert.ok(gauge.target >= 1);
  }
  // Through the race model: back to 0 at the stop, then counting the laps after the out lap.
  const laps = (records) => tower(sessionOf(bikeLaps('B', records))).rows[0].gauge.laps;
  assert.equal(laps(stint(1, 12)), 12);
  assert.equal(laps([...stint(1, 12), { lap: 14, run: 2, t: 190, pin: 1, pout: 1, tst: 40 }]), 0, 'PIT OUT');
  assert.equal(laps([...stint(1, 12), { lap: 14, run: 2, t: 190, pin: 1, pout: 1, tst: 40 }, ...stint(15, 17, { run: 2 })]), 3);
});

test('brand logos come from the fixed table only; any other make stays text', () => {
  assert.deepEqual(['HONDA', ' yamaha ', 'Ducati', '../../etc/passwd', 'MV AGUSTA', '', null].map(brandLogo),
    ['brand/honda.svg', 'brand/yamaha.svg', 'brand/ducati.svg', null, null, null, null]);
});

test('a stored column layout with missing, unknown or repeated columns still gives every column once', () => {
  const layout = normaliseLayout([
    { id: 'team', visible: true, width: 9000 }, { id: 'ghost', visible: true }, { id: 'pos', visible: false, width: 12 },
    { id: 'team', visible: false }, { id: 'sigma', visible: 'yes' }, 'junk', null,
  ]);
  const standard = standardLayout();
  assert.equal(layout.length, standard.length);
  assert.deepEqual(new Set(layout.map((item) => item.id)), new Set(standard.map((item) => item.id)));
  // The stored order is kept; a missing column comes back after its standard neighbour.
  assert.deepEqual(layout.slice(0, 9).map((item) => item.id), ['team', 'pos', 'cat', 'catPos', 'brand', 'pin', 'num', 'driver', 'last']);
  assert.deepEqual(layout.find((item) => item.id === 'team'), { id: 'team', visible: true, width: 480 });
  assert.deepEqual(layout.find((item) => item.id === 'pos'), { id: 'pos', visible: false, width: 24 });
  assert.equal(layout.find((item) => item.id === 'sigma').visible, false, 'an unreadable visibility is the standard one');
  assert.equal(normaliseLayout({ pos: true }), undefined);
  assert.deepEqual(normaliseLayout(standard), standard);
  assert.deepEqual(moveColumn(standard, 'num', 'pos').slice(0, 2).map((item) => item.id), ['num', 'pos']);
  assert.equal(moveColumn(standard, 'pos', null).at(-1).id, 'pos');
});
