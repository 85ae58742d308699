// The data models of the analysis views, on the demonstration session (its planted
// figures) and on small sessions that show one rule each.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { historyOf } from '../../../frontend/src/logic/derived.js';
import { bestSectorsTable } from '../../../frontend/src/logic/best_sectors.js';
import { gapSeries, lapTimeSeries, positionSeries } from '../../../frontend/src/logic/lap_charts.js';
import { lapTarget } from '../../../frontend/src/logic/lap_target.js';
import { bikeFinished, isFinisher } from '../../../frontend/src/logic/race_end.js';
import { racePlan, stintColourSlot } from '../../../frontend/src/logic/race_plan.js';
import { riderDistributions } from '../../../frontend/src/logic/rider_compare.js';
import { riderRecap, sigmaBand } from '../../../frontend/src/logic/rider_recap.js';
import { keptSpeeds, topSpeedTable } from '../../../frontend/src/logic/top_speed.js';
import { familyName, toMs } from '../../../frontend/src/logic/view_data.js';
import { seatTimeText, signedSeconds, speedText, timeText } from '../../../frontend/src/logic/view_format.js';
import { bikeLaps, sessionOf, stint } from '../support/race_fixtures.mjs';

const demo = loadRaceData(JSON.parse(readFileSync(new URL('../../../src/lib/commands/demo_session.json', import.meta.url), 'utf8'))).view;
const DEFAULTS = { percent: 10, exclude: true, now: null, clock: null, stintSetting: 28 };

function viewOf(records, members = {}) {
  const loaded = loadRaceData(sessionOf(records, members));
  assert.equal(loaded.error, undefined);
  return loaded;
}

// The demonstration cut at `seconds` of race time: a race still running.
function runningDemo(seconds) {
  const document = JSON.parse(readFileSync(new URL('../../../src/lib/commands/demo_session.json', import.meta.url), 'utf8'));
  const keep = document.cols.race.map((race, k) => (race === null ? document.cols.lap[k] === 0 : race <= seconds));
  for (const key of Object.keys(document.cols)) document.cols[key] = document.cols[key].filter((_, k) => keep[k]);
  document.race = { ...document.race, flag: 'GREEN', remaining: '04:00:00' };
  return loadRaceData(document).view;
}

test('the demonstration\'s planted figures: seat times, sectors and top speeds', () => {
  const recap = riderRecap(demo, ['30'], DEFAULTS).bikes[0];
  assert.deepEqual(recap.riders.map((rider) => [rider.di, seatTimeText(rider.seconds), `${rider.share}%`, rider.onTrack]),
    [[1, '4h27', '56%', null], [2, '3h27', '44%', null]]);
  // A clock driven after the flag adds nothing: the race is over.
  const driven = riderRecap(demo, ['30'], { ...DEFAULTS, clock: 'replay', now: 40000 }).bikes[0];
  assert.deepEqual(driven.riders.map((rider) => rider.seconds), recap.riders.map((rider) => rider.seconds));

  const sectors = bestSectorsTable(demo, ['21'], { ...DEFAULTS, value: 'best', group: 'bike' });
  assert.equal(sectors.sectors, 4);
  assert.deepEqual([...sectors.rows[0].values, sectors.rows[0].theoretical].map(timeText),
    ['0:37.696', '0:23.108', '0:49.781', '0:24.963', '2:15.548']);

  const speeds = topSpeedTable(demo, ['21', '73', '30'], { ...DEFAULTS, value: 'best', group: 'bike', gap: 'none' });
  assert.deepEqual(speeds.rows.map((row) => [row.number, speedText(row.speed)]), [['30', '290.9 km/h'], ['73', '289.0 km/h'], ['21', '286.1 km/h']]);
  assert.equal(speeds.best, 290.9);
});

test('the race plan: blocks touch, the lap-0 block is one lap wide, stops carry their seconds, a finished race projects nothing', () => {
  const plan = racePlan(demo, ['30'], DEFAULTS);
  const row = plan.rows[0];
  assert.deepEqual(row.blocks.map((block) => [block.label, block.from, block.to, block.laps]),
    [['R1', -1, 0, 1], ['R2', 0, 33, 33], ['R3', 33, 60, 27], ['R4', 60, 93, 33], ['R5', 93, 120, 27], ['R6', 120, 143, 23], ['R7', 143, 169, 26], ['R8', 169, 185, 16]]);
  assert.deepEqual(row.stops.map((stop) => stop.seconds), [42, 44, 43, 43, 44, 44]);
  assert.deepEqual(row.stops.map((stop) => stop.x), row.blocks.slice(1, -1).map((block) => block.to));
  assert.deepEqual(row.blocks.map((block) => block.rider), ['MORONAKI', 'MORONAKI', 'SANAD', 'MORONAKI', 'SANAD', 'MORONAKI', 'SANAD', 'MORONAKI']);
  assert.equal(row.projection, null);
  assert.equal(plan.from, -1);
  // A stop whose duration cannot be read keeps its line but has no seconds.
  const { view } = viewOf(bikeLaps('2', [...stint(1, 10), { lap: 12, pin: 1, pout: 1, t: 140, run: 2 }, ...stint(13, 15, { run: 2 })]));
  assert.deepEqual(racePlan(view, ['2'], DEFAULTS).rows[0].stops.map((stop) => [stop.x, stop.seconds]), [[11, null]]);
  // The data palette by stint number, wrapping after 13.
  assert.deepEqual([1, 2, 13, 14, 26, 27].map(stintColourSlot), [1, 2, 13, 1, 13, 1]);
});

test('a running race projects the stops to the flag on the bike\'s completed stints, else on the setting', () => {
  const view = runningDemo(4 * 3600);
  const row = racePlan(view, ['30'], { ...DEFAULTS, now: 4 * 3600 }).rows[0];
  const history = historyOf(view, view.byKey['30']);
  const current = history.stints[history.stints.length - 1];
  const target = lapTarget(view.snapshot.bikes.find((bike) => bike.number === '30'), { history, fuelTarget: 28 });
  // R2 to R4 completed (33, 27, 33 laps): the lap-0 and the running stints do not count.
  assert.equal(target, 31);
  assert.equal(row.projection.target, target);
  assert.equal(row.projection.stops[0], current.firstLap - 1 + target);
  assert.ok(row.projection.stops.every((lap, i) => i === 0 || lap - row.projection.stops[i - 1] === target));
  assert.ok(row.projection.to > 180 && row.projection.to < 200, `flag near lap 188: ${row.projection.to}`);
  assert.ok(row.projection.stops.at(-1) < row.projection.to);

  // A bike still in its first stint plans on the setting, and never on less than a lap.
  const { view: early } = viewOf(bikeLaps('B', stint(1, 12)), { race: { name: 'Race', flag: 'GREEN', remaining: '01:00:00' } });
  const earlyHistory = historyOf(early, early.entries[0]);
  assert.deepEqual([28, 0, NaN].map((fuelTarget) => lapTarget({ number: 'B' }, { history: earlyHistory, fuelTarget })), [28, 1, 1]);
  const planned = racePlan(early, ['B'], { ...DEFAULTS, now: 12 * 140, stintSetting: 10 }).rows[0].projection;
  assert.deepEqual(planned.stops.slice(0, 3), [13, 23, 33], 'an overdue stop is due at once, the next ones a stint later');
  assert.equal(planned.to, 12 + Math.ceil(3600 / 140));
});

test('the lap target: the tank over a measured consumption, else the completed full stints, else the setting', () => {
  const racing = (laps, ends) => ({ lap0: false, laps, ends });
  // R1 lap 0, R2 30 laps, R3 cut by a red flag, R4 restarted after it, R5 33 laps, R6 running.
  const history = { stints: [{ lap0: true, laps: 1, ends: 'start' }, racing(30, 'stop'), racing(12, 'red'), racing(20, 'stop'), racing(33, 'stop'), racing(5, null)] };
  const bike = { number: '30' };
  const cases = [
    [{ history, fuelTarget: 28 }, 32],
    [{ history: () => history, fuelTarget: 28 }, 32],
    [{ history, fuelTarget: 28, tankCapacity: 24, consumption: 24 / 33 }, 33],
    [{ history, fuelTarget: 28, tankCapacity: 24, consumption: (which) => (which === bike ? 0.9 : null) }, 26],
    [{ history, fuelTarget: 28, tankCapacity: 24, consumption: 0 }, 32],
    [{ history: { stints: [racing(5, null)] }, fuelTarget: 27.6 }, 28],
    [{ history: null, fuelTarget: 0 }, 1],
    [{}, 1],
  ];
  for (const [context, laps] of cases) assert.equal(lapTarget(bike, context), laps, JSON.stringify(context));
});

// One bike, two riders: laps 1-10 by rider 1 at 100 s, the pit-in lap 11 untimed, the
// stop record of lap 12 (250 s line to line, 40 s at a standstill) and laps 13-15 by
// rider 2 at 100 s.
function twoRiders(drivers = ['UN Premier', 'DEUX Second'], race = { name: 'Race', flag: 'GREEN', remaining: '01:00:00' }) {
  const records = bikeLaps('7', [
    ...stint(1, 10, { t: 100 }),
    { lap: 12, run: 2, ss: 1, t: 250, pin: 1, pout: 1, tst: 40, di: 2 },
    ...stint(13, 15, { t: 100, run: 2, tst: 40, di: 2 }),
  ]);
  return viewOf(records, { race, bikes: [{ number: '7', team: 'Sept', cat: 'EWC', pos: 1, drivers, lastDi: 2 }] }).view;
}

test('seat time counts line to line, and adds the running lap only while a source drives the clock', () => {
  const view = twoRiders();
  const seconds = (options) => riderRecap(view, ['7'], { ...DEFAULTS, ...options }).bikes[0].riders.map((rider) => [rider.di, rider.seconds, rider.onTrack]);
  // The stop record carries the pit-in lap and the stop: 250 s for rider 2.
  assert.deepEqual(seconds({}), [[1, 1000, null], [2, 550, 510]]);
  assert.deepEqual(seconds({ clock: 'live', now: 1550 + 60 }), [[1, 1000, null], [2, 610, 570]]);
  // Silent for more than 360 s: out of the race, nothing added and nobody on track.
  assert.deepEqual(seconds({ clock: 'live', now: 1550 + 400 }), [[1, 1000, null], [2, 550, null]]);
  const finished = twoRiders(undefined, { name: 'Race', flag: 'STOP', remaining: '00:00:00' });
  assert.deepEqual(riderRecap(finished, ['7'], { ...DEFAULTS, clock: 'live', now: 1600 }).bikes[0].riders.map((rider) => [rider.seconds, rider.onTrack]),
    [[1000, null], [550, null]]);
  // Riders are told apart by their index: two empty names stay two riders.
  const anonymous = riderRecap(twoRiders(['', '']), ['7'], DEFAULTS).bikes[0];
  assert.deepEqual(anonymous.riders.map((rider) => [rider.di, rider.name, rider.share]), [[1, '', 65], [2, '', 35]]);
  assert.deepEqual([seatTimeText(38 * 60 + 20), seatTimeText(3 * 3600 + 34 * 60), seatTimeText(59 * 60 + 40)], ['38 min', '3h34', '1h00']);
});

test('the recap counts stints per rider, his longest run in a row and marks his best stint', () => {
  const records = bikeLaps('9', [
    ...stint(1, 10, (lap) => ({ t: 100 + lap / 10 })),
    { lap: 12, run: 2, t: 250, pin: 1, pout: 1, tst: 40 },
    ...stint(13, 20, { t: 99, run: 2, tst: 40 }),
    { lap: 22, run: 3, t: 250, pin: 1, pout: 1, tst: 80, di: 2 },
    ...stint(23, 30, { t: 101, run: 3, tst: 80, di: 2 }),
  ]);
  const { view } = viewOf(records);
  const recap = riderRecap(view, ['9'], DEFAULTS);
  const bike = recap.bikes[0];
  assert.deepEqual(bike.riders.map((rider) => [rider.di, rider.stints, rider.longestRun]), [[1, 2, 2], [2, 1, 1]]);
  const [first] = bike.rows;
  assert.deepEqual([...first.cells.keys()], [1, 2]);
  assert.deepEqual([first.cells.get(1).best, first.cells.get(2).best, first.cells.get(2).laps], [false, true, 10]);
  assert.equal(recap.stintCount, 3);
  assert.deepEqual([sigmaBand(999), sigmaBand(1000), sigmaBand(1999), sigmaBand(2000), sigmaBand(null)], ['lo', 'mid', 'mid', 'hi', null]);
  // "Finishers only": after the flag, the bikes that crossed the line after it.
  const entry = (number) => demo.byKey[number];
  assert.deepEqual([bikeFinished(demo, entry('5')), bikeFinished(demo, entry('30'))], [true, false]);
  assert.deepEqual(riderRecap(demo, ['5', '30'], { ...DEFAULTS, finishersOnly: true }).bikes.map((item) => item.number), ['5']);
  assert.equal(isFinisher(view, view.byKey['9'], 3000), true, 'while a race runs, a bike still in it counts');
});

test('best sectors leave out the pit lane\'s sectors, and a missing one empties the theoretical lap', () => {
  // Three sectors. Lap 4 out of the pits has the fastest S1; lap 6, ridden into the pits
  // before the stop record of lap 7, the fastest S3.
  const records = bikeLaps('3', [
    ...stint(1, 3, { t: 105, i1: 35, i2: 35, i3: 35 }),
    { lap: 4, t: 104, i1: 30, i2: 36, i3: 38, pout: 1, poutf: 1 },
    { lap: 5, t: 104.5, i1: 34.5, i2: 35, i3: 35 },
    { lap: 6, t: 104, i1: 35, i2: 35, i3: 34 },
    { lap: 7, t: 180, i1: 60, i2: 60, i3: 60, pin: 1, pout: 1, run: 2, tst: 40, di: 2 },
  ]);
  const { view } = viewOf(records);
  const table = (options) => bestSectorsTable(view, ['3'], { ...DEFAULTS, value: 'best', group: 'bike', ...options });
  for (const exclude of [true, false]) {
    const row = table({ exclude }).rows[0];
    assert.deepEqual(row.values, [34500, 35000, 35000], `exclude ${exclude}`);
    assert.equal(timeText(row.theoretical), '1:44.500');
  }
  assert.equal(table({}).sectors, 3);
  // The timing's pit marks without a stop counted: a drive through the pit lane (a pit
  // exit alone) loses its S1, a last record that enters the pits its S3, and nothing else.
  const marked = viewOf(bikeLaps('3', [
    ...stint(1, 3, { t: 105, i1: 35, i2: 35, i3: 35 }),
    { lap: 4, t: 110, i1: 30, i2: 34, i3: 35, pout: 1 },
    { lap: 5, t: 104, i1: 34, i2: 35, i3: 30, pin: 1 },
  ])).view;
  assert.deepEqual(bestSectorsTable(marked, ['3'], { ...DEFAULTS, exclude: false, value: 'best', group: 'bike' }).rows[0].values,
    [34000, 34000, 35000]);
  const noS2 = viewOf(bikeLaps('3', stint(1, 3, { t: 105, i1: 35, i2: 0, i3: 35 }))).view;
  const row = bestSectorsTable(noS2, ['3'], { ...DEFAULTS, value: 'best', group: 'bike' }).rows[0];
  assert.deepEqual([row.values[1], row.theoretical], [null, null]);
});

test('a best S4 is withdrawn when its lap turns out to be ridden into the pits', () => {
  const laps = stint(1, 5, (lap) => ({ t: 140, i1: 35, i2: 35, i3: 35, i4: lap === 5 ? 33 : 35 }));
  const { data, view } = viewOf(bikeLaps('4', laps));
  const best = (state, exclude) => bestSectorsTable(state, ['4'], { ...DEFAULTS, exclude, value: 'best', group: 'bike' }).rows[0].values[3];
  assert.deepEqual([best(view, true), best(view, false)], [33000, 33000]);
  const stop = bikeLaps('4', [...laps, { lap: 6, t: 200, i1: 50, i2: 35, i3: 35, i4: 35, pin: 1, pout: 1, run: 2, tst: 40, di: 2 }]).slice(-1);
  const { view: after } = data.apply({ cols: Object.fromEntries(Object.keys(stop[0]).map((key) => [key, [stop[0][key]]])) });
  assert.deepEqual([best(after, true), best(after, false)], [35000, 35000]);
  // The lap in progress shows its sectors at once, but not a first sector out of the pits.
  const bestS1 = (state) => bestSectorsTable(state, ['4'], { ...DEFAULTS, value: 'best', group: 'bike' }).rows[0].values[0];
  assert.equal(bestS1(data.apply({ partials: [{ n: '4', lap: 7, i1: 30 }] }).view), 30000);
  const inLap = viewOf(bikeLaps('4', [...laps, { lap: 6, t: 150, i1: 35, i2: 35, i3: 35, i4: 45, pin: 1 }]));
  assert.equal(bestS1(inLap.data.apply({ partials: [{ n: '4', lap: 7, i1: 30 }] }).view), 35000);
  // A national series' lap keeps its sectors only when they add up to its time.
  const national = viewOf(bikeLaps('4', [{ lap: 1, t: 100, i1: 30, i2: 30, i3: 40 }, { lap: 2, t: 100, i1: 20, i2: 30, i3: 40 }])).view;
  assert.deepEqual(bestSectorsTable(national, ['4'], { ...DEFAULTS, exclude: false, value: 'best', group: 'bike', national: true }).rows[0].values,
    [30000, 30000, 40000]);
});

test('top speed drops glitches before the best and slow laps before the means', () => {
  const trap = [290, 289, 250, 400];
  const { view } = viewOf(bikeLaps('8', trap.map((i5, k) => ({ lap: k + 1, t: 140, i5 }))));
  const value = (kind) => topSpeedTable(view, ['8'], { ...DEFAULTS, exclude: false, value: kind, group: 'bike', gap: 'none' }).rows[0].speed;
  assert.deepEqual(['best', 'top3', 'top5', 'all', 'median'].map(value), [290, 289.5, 289.5, 289.5, 290]);
  assert.deepEqual(keptSpeeds([29000, 26100, 26099], null), [29000, 26100], 'exactly 10 % below still counts');
  // Rows without a value come last, gaps are relative to the reference.
  const two = viewOf([
    ...bikeLaps('1', [{ lap: 1, i5: 280 }, { lap: 2, i5: 282 }]),
    ...bikeLaps('2', [{ lap: 1, i5: 0 }, { lap: 2, i5: null }]),
    ...bikeLaps('3', [{ lap: 1, i5: 290 }]),
  ]).view;
  const table = topSpeedTable(two, ['2', '1', '3'], { ...DEFAULTS, exclude: false, value: 'best', group: 'bike', gap: 'abs', reference: '1' });
  assert.deepEqual(table.rows.map((row) => [row.number, row.speed, row.gap === null ? null : Math.round(row.gap * 10) / 10]),
    [['3', 290, 8], ['1', 282, 0], ['2', null, null]]);
  const relative = topSpeedTable(two, ['3'], { ...DEFAULTS, exclude: false, value: 'best', group: 'bike', gap: 'rel', reference: '1' });
  assert.deepEqual(relative.rows.map((row) => [row.number, row.isReference, Math.round(row.gap * 100) / 100]), [['3', false, 2.84], ['1', true, 0]]);
});

test('the lap charts: gaps to a reference not drawn, positions without empty values, lap times with their gaps', () => {
  const gaps = gapSeries(demo, ['30'], '21');
  assert.equal(gaps.length, 1);
  const lap10 = gaps[0].points.find((point) => point.x === 10);
  const race = (number, lap) => demo.snapshot.cols.race[demo.byKey[number].rows[demo.byKey[number].laps.indexOf(lap)]];
  assert.equal(lap10.y, Math.round((race('30', 10) - race('21', 10)) * 1000) / 1000);
  assert.deepEqual(gapSeries(demo, ['30'], null), []);
  const { view } = viewOf(bikeLaps('5', [{ lap: 1, pos: 3 }, { lap: 2, pos: 0 }, { lap: 3, pos: 2, t: 400 }]));
  assert.deepEqual(positionSeries(view, ['5'])[0].points.map((point) => point.y), [3, null, 2]);
  const [series] = lapTimeSeries(view, ['5'], { percent: 10, exclude: true });
  assert.deepEqual(series.points.map((point) => point.y), [140, 140, null], 'a slow lap leaves a gap');
  assert.deepEqual(lapTimeSeries(view, ['5'], { percent: 10, exclude: true, hidden: ['5:1'] })[0].points.map((point) => point.y), [null, null, null]);
});

test('the rider comparison\'s distribution per rider', () => {
  const records = bikeLaps('6', [100, 101, 102, 103, 104, 105, 106, 107].map((t, k) => ({ lap: k + 1, t, di: k < 6 ? 1 : 2 })));
  const [first, second] = riderDistributions(viewOf(records).view, ['6'], { percent: 10, exclude: false });
  assert.deepEqual([first.laps, first.mean, first.median, first.best, first.q1, first.q3, first.low, first.high],
    [6, 102500, 103000, 100000, 101000, 104000, 100000, 105000]);
  assert.deepEqual([second.di, second.laps, second.median], [2, 2, 107000]);
});

test('figures are written as the views show them', () => {
  // Seconds become whole milliseconds before any sum or format: 135.548 s is 2:15.548.
  assert.equal(timeText([37.696, 23.108, 49.781, 24.963].map(toMs).reduce((a, b) => a + b)), '2:15.548');
  assert.deepEqual([timeText(135.548 * 1000), timeText(null)], ['2:15.548', '—']);
  assert.deepEqual([signedSeconds(-50), signedSeconds(1003), speedText(289)], ['-0.050', '+1.003', '289.0 km/h']);
  assert.deepEqual(['MORONAKI Benoit', 'VAN DER BERG Jan', 'Jean Dupont', ''].map(familyName), ['MORONAKI', 'VAN DER BERG', 'JEAN DUPONT', '']);
});
