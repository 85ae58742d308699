import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bikeAnalysis, cleanLaps, formatSigma, isSlowLap, lapStatistics, slowLapLimitMs } from '../../../frontend/src/logic/clean_laps.js';
import { historyOf } from '../../../frontend/src/logic/derived.js';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { formatLapTime } from '../../../frontend/src/logic/lap_time.js';
import { bikeLaps, sessionOf, stint } from '../support/race_fixtures.mjs';

const BEST = 136034; // 2:16.034

test('the slow-lap limit is compared in whole milliseconds', () => {
  // [threshold %, lap time, slow?]
  const cases = [
    [5, 142835, false], [5, 142836, true], [5, 142900, true],
    [10, 142900, false], [10, 149637, false], [10, 149638, true],
    [20, 163240, false], [20, 163241, true],
    [3, 140115, false], [3, 140116, true], [40, 190447, false], [40, 190448, true],
  ];
  for (const [percent, ms, slow] of cases) assert.equal(isSlowLap(ms, BEST, percent), slow, `${formatLapTime(ms)} at ${percent} %`);
  assert.deepEqual([5, 10, 20].map((percent) => formatLapTime(slowLapLimitMs(BEST, percent))), ['2:22.836', '2:29.637', '2:43.241']);
});

test('statistics: arithmetic mean, upper median, sample deviation; "—" below two laps', () => {
  // [lap times in ms, mean, median, σ or null]
  const cases = [
    [[], null, null, null],
    [[140000], 140000, 140000, null],
    [[140000, 142000], 141000, 142000, Math.SQRT2 * 1000],
    [[143000, 140000, 141000, 142000], 141500, 142000, Math.sqrt(5 / 3) * 1000],
    [[141000, 139000, 140000], 140000, 140000, 1000],
  ];
  for (const [times, mean, median, sigma] of cases) {
    const stats = lapStatistics(times);
    assert.equal(stats.laps, times.length);
    assert.equal(stats.mean, mean);
    assert.equal(stats.median, median);
    if (sigma === null) assert.equal(stats.sigma, null);
    else assert.ok(Math.abs(stats.sigma - sigma) < 1e-6, JSON.stringify(times));
  }
  assert.equal(formatSigma(2012.4), '2.012s');
  assert.equal(formatSigma(null), '\u2014');
});

test('clean laps leave out the in and out laps, the slow laps and the glitches', () => {
  // Best 2:16.034; lap 4 is 2:22.900 (slow at 5 %, clean at 10 %); lap 6 the in lap, lap 7
  // the out lap of a stop; laps 8 onwards a second stint.
  const times = { 1: 137.5, 2: 136.034, 3: 138, 4: 142.9, 5: 137, 6: 139, 7: 182, 8: 137.2, 9: 137.8 };
  const laps = Object.entries(times).map(([lap, t]) => ({ lap: Number(lap), t, ...(Number(lap) === 7 ? { pin: 1, pout: 1, tst: 40 } : Number(lap) > 7 ? { tst: 40 } : {}) }));
  const { view } = loadRaceData(sessionOf(bikeLaps('7', laps)));
  const history = historyOf(view, view.entries[0]);
  const lapsAt = (percent, exclude) => cleanLaps(history, percent, { exclude }).map((lap) => lap.lap);
  assert.deepEqual(lapsAt(5, true), [1, 2, 3, 5, 8, 9]);
  assert.deepEqual(lapsAt(10, true), [1, 2, 3, 4, 5, 8, 9]);
  assert.deepEqual(lapsAt(10, false), [1, 2, 3, 4, 5, 6, 7, 8, 9], 'unticked, in/out and slow laps are back');
  const analysis = bikeAnalysis(history, 10);
  assert.deepEqual(analysis.stints.map((s) => [s.label, s.stats.laps]), [['R1', 5], ['R2', 2]]);
  assert.equal(analysis.stats.laps, 7);
});

test('the reference is the best lap that is not aberrant', () => {
  const laps = [...stint(1, 24, (lap) => ({ t: 140 + (lap % 4) })), { lap: 25, t: 31.2 }];
  const { view } = loadRaceData(sessionOf(bikeLaps('7', laps)));
  const history = historyOf(view, view.entries[0]);
  assert.equal(history.bestMs, 140000);
  assert.equal(cleanLaps(history, 10).length, 24, 'one glitch leaves every real lap clean');
});
