// The strategy tools' figures: the undercut verdict, the Safety-Car scenario and the
// end-of-race projection.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationSession } from '../../../tools/race_fixtures/index.mjs';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { projectFinish } from '../../../frontend/src/logic/projection.js';
import { readScInput, safetyCarScenario, SC_MINUTES, SC_SLOWDOWN } from '../../../frontend/src/logic/safety_car.js';
import { readPitTime, undercut, undercutVerdict } from '../../../frontend/src/logic/undercut.js';
import { trackGap } from '../../../frontend/src/logic/strategy_pace.js';
import { checkSessionFile } from '../../../frontend/src/logic/session_files.js';
import { bikeLaps, sessionOf, stint } from '../support/race_fixtures.mjs';

const viewOf = (document) => {
  const { view, error } = loadRaceData(document);
  assert.equal(error, undefined);
  return view;
};

test('the undercut verdict counts both stops: M = T − G − (P − P_rival), marginal within ±2 s, edges included', () => {
  // [case, gap G, gain T, our stop P, the rival's, margin, verdict]
  const cases = [
    // The realistic case that the old M = T − (P + G) always called unfavourable (−65 s).
    ['P 65 s, G 3 s, 1 s a lap over 3 laps', 3, 3, 65, 65, 0, 'warn'],
    ['a real undercut: 1.5 s a lap over 4 laps against 3 s', 3, 6, 65, 65, 3, 'go'],
    ['a rival faster in the pits', 1, 4, 65, 58, -4, 'bad'],
    ['a rival 20 s up the road', 20, 6, 65, 65, -14, 'bad'],
    ['we lead it already', -5, 0, 65, 65, 5, 'go'],
    ['on the band, above', 0, 2, 65, 65, 2, 'warn'],
    ['past the band, above', 0, 2.001, 65, 65, 2.001, 'go'],
    ['on the band, below', 2, 0, 65, 65, -2, 'warn'],
    ['past the band, below', 2.001, 0, 65, 65, -2.001, 'bad'],
  ];
  for (const [name, gap, gain, pitTime, rivalPitTime, margin, verdict] of cases) {
    const result = undercutVerdict({ gap, gain, pitTime, rivalPitTime });
    assert.equal(Math.round(result.margin * 1000) / 1000, margin, name);
    assert.equal(result.verdict, verdict, name);
  }
  assert.equal(undercutVerdict({ gap: Number.NaN, gain: 3, pitTime: 65 }), null);
  assert.equal(undercutVerdict({ gap: 3, gain: undefined, pitTime: 65 }), null);
  assert.deepEqual(undercutVerdict({ gap: 3, gain: 3, pitTime: 65 }), { margin: 0, verdict: 'warn' }, 'the rival stops as long as we do by default');
});

test('a typed stop duration is clamped to 20–300 s; empty or unreadable is 65 s', () => {
  const cases = [['', 65], ['abc', 65], [null, 65], ['10', 20], ['400', 300], ['42', 42], ['67,5', 67.5], [90, 90], [Number.NaN, 65]];
  for (const [typed, seconds] of cases) assert.equal(readPitTime(typed), seconds, String(typed));
});

// Our bike #7 and the rival #9 on a circuit of 100 s laps, #9 a lap ahead: it crossed the
// line of lap 21 at 2100 s, #7 that of lap 20 at 2010 s, 110 s behind on track.
function twoBikes() {
  const mine = [...stint(1, 10, { t: 102 }), ...stint(11, 20, (lap) => ({ t: lap === 11 ? 160 : lap <= 14 ? 99 : 102, run: 2, pin: lap === 11 ? 1 : 0, pout: lap === 11 ? 1 : 0 }))];
  const rival = stint(1, 21, { t: 100 });
  const records = [...bikeLaps('7', mine), ...bikeLaps('9', rival)];
  return sessionOf(records, { bikes: [{ number: '9', team: 'Rival <b>Team</b>', pos: 1 }, { number: '7', team: 'Ours', pos: 2 }] });
}

test('the gap between bikes on different laps comes from their crossings; one bike on both sides is no verdict', () => {
  const view = viewOf(twoBikes());
  const gap = trackGap(view, '7', '9');
  // #7 crossed lap 20 at 10 × 102 + 160 + 3 × 99 + 6 × 102 = 2089 s, #9 at 2000 s: 89 s, not "+1 Lp.".
  assert.equal(Math.round(gap * 1000) / 1000, 89);
  assert.equal(Math.round(trackGap(view, '9', '7') * 1000) / 1000, -89);
  assert.deepEqual(undercut(view, '7', '7'), { error: 'same' });
  assert.deepEqual(undercut(view, '7', ''), { error: 'missing' });
  assert.deepEqual(undercut(view, '7', '404'), { error: 'missing' });
  const result = undercut(view, '7', '9', { stopIn: 2, pitTime: 65, tank: 24, fallbackLaps: 28 });
  // Fresh tyres: #7's first three clean laps of its stints (102 s, then 99 s) average
  // 100.5 s against the rival's 100 s now: a loss of 0.5 s a lap.
  assert.equal(result.paces.fresh, 100500);
  assert.equal(result.paces.rival, 100000);
  assert.equal(result.gainPerLap, -0.5);
  assert.equal(result.laps, 5, 'at most five laps of fresh-tyre edge');
  assert.equal(result.verdict, 'bad');
  assert.deepEqual(result.timeline.map((segment) => [segment.kind, segment.lap]),
    [['my', 21], ['my', 22], ['pit', 23], ['rival', 24], ['rival', 25], ['rival', 26], ['rival', 27], ['rival', 28], ['pit', 29]]);
});

test('the Safety Car: 65 s, 15 min, 40 % costs 46.4 s, gains 18.6 s and the stop is free; inputs are clamped', () => {
  const result = safetyCarScenario({ pitLoss: 65, minutes: 15, slowdown: 40, gap: 10 });
  assert.equal(result.underSc.toFixed(1), '46.4');
  assert.equal(result.gain.toFixed(1), '18.6');
  assert.equal(result.free, true);
  // A free stop costs nothing: we win the rival's whole stop and lead at the restart only
  // when we were ahead already.
  assert.deepEqual(result.scenarios.map(({ id, delta, ahead }) => [id, delta, ahead]), [['mine', 65, 'rival'], ['both', 0, 'rival'], ['rival', -65, 'rival']]);
  assert.equal(safetyCarScenario({ pitLoss: 300, minutes: 2, slowdown: 40 }).free, false);
  assert.equal(safetyCarScenario({ pitLoss: 120, minutes: 2, slowdown: 40 }).free, false, 'as long as the stop is not longer');
  const short = safetyCarScenario({ pitLoss: 65, minutes: 1, slowdown: 40, gap: -30 });
  assert.deepEqual(short.scenarios.map(({ id, delta, ahead }) => [id, Math.round(delta * 10) / 10, ahead]),
    [['mine', 18.6, 'rival'], ['both', 0, 'mine'], ['rival', -18.6, 'mine']]);
  assert.equal(safetyCarScenario({ pitLoss: Number.NaN, minutes: 15, slowdown: 40 }), null);
  const inputs = [['', SC_MINUTES, 15], ['1', SC_MINUTES, 2], ['120', SC_MINUTES, 90], ['abc', SC_SLOWDOWN, 40], ['5', SC_SLOWDOWN, 10], ['95', SC_SLOWDOWN, 80], ['25,5', SC_SLOWDOWN, 25.5]];
  for (const [typed, range, value] of inputs) assert.equal(readScInput(typed, range), value, typed);
});

// A on lap 100 at 10,000 s (100.0 s laps), C 60 s behind on the same lap at 99.9 s laps;
// E stopped on lap 104 at 9,600 s; D has laps without a time.
function projectionRace() {
  const at = (last, end, t) => (lap) => ({ t, race: Math.round((end - (last - lap) * t) * 1000) / 1000 });
  const records = [
    ...bikeLaps('A', stint(1, 100, at(100, 10000, 100))),
    ...bikeLaps('C', stint(1, 100, at(100, 10060, 99.9))),
    ...bikeLaps('E', stint(1, 104, at(104, 9600, 92.3))),
    ...bikeLaps('D', stint(1, 90, (lap) => ({ t: 0, race: lap * 105 }))),
  ];
  return sessionOf(records, {
    bikes: ['E', 'A', 'C', 'D'].map((number, i) => ({ number, team: `Team ${number}`, pos: i + 1, cat: 'EWC' })),
  });
}

test('the projection orders by whole laps, then by the projected gap; the catch-up rule agrees', () => {
  const view = viewOf(projectionRace());
  const long = projectFinish(view, { remaining: 3600, now: 10060, watched: ['C'] });
  const rows = (result) => result.rows.map((row) => [row.number, row.lapsAtFlag, row.projectedPos, row.change]);
  // C is 60 s behind and gains 0.1 s a lap: 600 laps to catch A, 36 left. It stays behind.
  assert.deepEqual(rows(long), [['A', 137, 1, 1], ['C', 137, 2, 1], ['E', 104, 3, -2], ['D', 90, 4, 0]]);
  assert.deepEqual(long.catches.map((pair) => [pair.chaser, pair.target, Math.round(pair.lapsNeeded), pair.catches]), [['C', 'A', 600, false]]);
  assert.ok(long.rows.every((row) => Number.isFinite(row.lapsAtFlag)), 'no NaN for the bike without a pace');
  // Five minutes from the flag A, C and the stopped E all have 104 laps: E ranks behind
  // the two running bikes; D, without a pace, keeps its 90 laps and comes last.
  assert.deepEqual(rows(projectFinish(view, { remaining: 300, now: 10060 })), [['A', 104, 1, 1], ['C', 104, 2, 1], ['E', 104, 3, -2], ['D', 90, 4, 0]]);
  for (const remaining of [null, 0, -5]) assert.deepEqual(projectFinish(view, { remaining, now: 10060 }), { error: 'clock' });
  // A finished race projects nothing either.
  const finished = viewOf(checkSessionFile(demonstrationSession()).document);
  assert.deepEqual(projectFinish(finished, { remaining: 600, now: 29000 }), { error: 'clock' });
});
