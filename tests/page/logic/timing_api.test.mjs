// The timing API's answers mapped to the race state's batch: addresses, the key, the
// columns and bike fields, repeats, pit badges, sectors of the lap in progress and the
// race-control log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  flagHistoryOf, gapText, keyProblem, mergeLog, readEvents, readTiming, sessionsPath, timingBatch, timingPath,
} from '../../../frontend/src/logic/timing_api.js';
import { passing, timingAnswer } from '../support/live_feed.mjs';

const read = (fields) => {
  const timing = readTiming(timingAnswer(fields), 's1');
  assert.equal(timing.error, undefined);
  return timing;
};

test('addresses carry event and session values encoded, and the key is checked before it is sent', () => {
  assert.equal(sessionsPath('ewc 2026/8h'), '/v1/events/ewc%202026%2F8h/sessions');
  assert.equal(timingPath('s/1?x=1', null), '/v1/sessions/s%2F1%3Fx%3D1/timing');
  assert.equal(timingPath('s1', '12&since=0'), '/v1/sessions/s1/timing?since=12%26since%3D0');
  for (const [key, problem] of [['', 'missing'], ['   ', 'missing'], ['abc-123', null], [' abc ', null], ['ab cd', null],
    ['ab\ncd', 'unsendable'], ['ab\rcd', 'unsendable'], ['clé', 'unsendable'], ['a\u0000b', 'unsendable']]) {
    assert.equal(keyProblem(key), problem, JSON.stringify(key));
  }
});

test('gaps, lists and answers that are not what they claim', () => {
  for (const [given, text] of [
    [{ position: 1, gapMs: null }, '-'], [{ position: 2, gapMs: 96240 }, '+96.2'], [{ position: 2, gapMs: 96250 }, '+96.3'],
    [{ position: 3, gapMs: 5000, gapLaps: 1 }, '+1 Lp.'], [{ position: 9, gapLaps: 17 }, '+17 Lp.'], [{ position: 4 }, ''],
    [{ position: 4, gapMs: -1 }, ''],
  ]) assert.equal(gapText(given), text, JSON.stringify(given));
  assert.deepEqual(readEvents({ events: [{ id: 'e1', name: 'Suzuka 8 Hours 2026' }, { id: 'e1', name: 'again' }, { name: 'no id' }, 3] }),
    [{ id: 'e1', name: 'Suzuka 8 Hours 2026', type: null, status: null }]);
  assert.equal(readEvents({ items: [] }), null);
  assert.match(readTiming(timingAnswer({ session: 's2' }), 's1').error, /autre session/);
  assert.match(readTiming({ ...timingAnswer(), cursor: undefined }, 's1').error, /curseur/);
  assert.match(readTiming('<html>', 's1').error, /illisible/);
});

test('passings and entries map to the columns and bike fields, repeats counting once', () => {
  const timing = read({
    passings: [
      passing('37', 1, 150.5, 150.5, { sectors_ms: [40100, 50200, 60200, null], top_speed_kmh: 291.3, rider: 2, pit_stand_total_ms: null }),
      passing('37T', 1, 151, 151),
      passing('37', 1, 150.5, 150.5, { pit_stand_total_ms: 12000 }),
    ],
    entries: [
      { number: '37', team: 'Équipe\u0007 Alpha', brand: 'honda', category: 'EWC', riders: ['MARTIN Paul', 'DUPONT Jean'], position: 1,
        category_position: 1, laps: 1, total_pit_stop: 3, last_lap_ms: 150500, best_lap_ms: 1000, stint: 1, stint_laps: 1 },
      { number: '37T', team: 'Team Beta', position: 2, gap_first_ms: 500, laps: 1 },
      { number: '37', tyres: 'BS' },
    ],
  });
  const batch = timingBatch([timing]);
  assert.deepEqual(batch.cols.n, ['37', '37T']);
  assert.deepEqual([batch.cols.t[0], batch.cols.i1[0], batch.cols.i3[0], batch.cols.i4[0], batch.cols.i5[0], batch.cols.di[0]],
    [150.5, 40.1, 60.2, null, 291.3, 2]);
  assert.equal(batch.cols.tst[0], 12, 'the later copy fills what the first lacked');
  assert.equal(batch.source, 'api-live');
  const bike = batch.bikes.find((b) => b.number === '37');
  assert.deepEqual(
    { team: bike.team, brand: bike.brand, cat: bike.cat, drivers: bike.drivers, pitStops: bike.pitStops, tires: bike.tires, gapFirst: bike.gapFirst },
    { team: 'Équipe Alpha', brand: 'HONDA', cat: 'EWC', drivers: ['MARTIN Paul', 'DUPONT Jean'], pitStops: 3, tires: 'BS', gapFirst: '-' });
  assert.equal(bike.bestLap, undefined, 'the best lap comes from the state, never the feed');
  assert.equal(batch.bikes.length, 2);
  assert.equal(batch.bikes.find((b) => b.number === '37T').gapFirst, '+0.5');
  assert.deepEqual({ ...batch.race }, {
    name: 'Course', session_type: 'race', event_name: 'Test 8 Hours', circuit: 'Suzuka', flag: 'GREEN',
    elapsed: '00:00:00', remaining: '01:00:00', leaderLap: 0,
  });
});

test('pit badges follow only the pit passings newer than the state, and go out at the flag', () => {
  const timing = read({
    passings: [
      passing('7', 10, 140, 1400, { pit_in_passing: true }),
      passing('7', 11, 190, 1590, { pit_in_passing: true, pit_out_passing: true }),
      passing('9', 4, 140, 560, { pit_in_passing: true }),
      passing('12', 5, 140, 700),
    ],
    entries: [{ number: '12', total_pit_stop: 4 }],
  });
  const held = (number) => ({ 9: 6, 12: 4 })[number] ?? null;
  const badges = (batch) => Object.fromEntries(batch.bikes.filter((b) => 'pitIn' in b).map((b) => [b.number, [b.pitIn, b.pitOut]]));
  assert.deepEqual(badges(timingBatch([timing], { held })), { 7: [true, true], 12: [false, false] },
    'bike 9 re-sent a lap the state holds: no badge; the stop counter of 12 lights none');
  assert.deepEqual(badges(timingBatch([timing], { held, chequered: true })), { 7: [false, false], 12: [false, false] });
  const flagged = timingBatch([read({ flag: 'CHEQUERED', passings: [passing('7', 12, 140, 1730, { pit_in_passing: true })] })]);
  assert.deepEqual(badges(flagged), { 7: [false, false] });
});

test('a sector crossing updates only the lap in progress, without the lines not crossed yet', () => {
  const timing = read({
    sectors: [
      { number: '7', lap: 12, sectors_ms: [40000, 51000, 49000, null], in_lap_ms: 91000, race_time_ms: 1771000 },
      { number: '9', lap: 5, sectors_ms: [41000, 50000, 50000, null], in_lap_ms: 41000 },
      { number: '12', lap: 5, sectors_ms: [40000, 50000, 50000, null], in_lap_ms: 30000 },
      { number: '14', lap: 3, sectors_ms: [40000, 50000, 50000, null], in_lap_ms: 140000 },
    ],
  });
  const batch = timingBatch([timing], { held: (number) => ({ 7: 11, 9: 4, 14: 3 })[number] ?? null });
  assert.deepEqual(batch.partials, [
    { n: '7', lap: 12, i1: 40, i2: 51, i3: null, i4: null, race: 1771 },
    { n: '9', lap: 5, i1: 41, i2: null, i3: null, i4: null },
  ], 'stale sectors of the previous lap left out; 12 crossed none; 14 holds that lap already');
  assert.equal(batch.cols.n.length, 0);
});

test('race-control messages and flag changes are kept once each, in race-time order', () => {
  const first = read({
    raceMs: 600000,
    messages: [{ id: 'm2', race_time_ms: 300000, text: 'Moto #7 <b>pénalité</b>' }, { id: 'm1', race_time_ms: 60000, text: 'Départ' }],
    flags: [{ id: 'f1', race_time_ms: 0, flag: 'GREEN' }],
  });
  let context = mergeLog({ messages: [], flags: [] }, first);
  assert.deepEqual(context.messages.map((m) => [m.id, m.t, m.text]), [['m1', 60, 'Départ'], ['m2', 300, 'Moto #7 <b>pénalité</b>']]);
  const again = mergeLog(context, first);
  assert.equal(again.changed, false);
  assert.equal(again.messages, context.messages);
  // The flag turned SC and the change itself is older than what the API still keeps.
  context = mergeLog(context, read({ raceMs: 900000, flag: 'SC', flags: [] }));
  context = mergeLog(context, read({ raceMs: 905000, flag: 'SC', flags: [] }));
  context = mergeLog(context, read({ raceMs: 910000, flag: 'SC', flags: [{ id: 'f2', race_time_ms: 880000, flag: 'SC' }] }));
  context = mergeLog(context, read({ raceMs: 990000, flag: 'RED', flags: [{ id: 'f3', race_time_ms: 985000, flag: 'RED' }] }));
  assert.deepEqual(flagHistoryOf(context.flags).map((entry) => [entry.state, entry.t]), [['green', 0], ['sc', 880], ['red', 985]],
    'the change recorded at the poll (900 s) and the change the API sent later (880 s) make one entry');
  const finished = mergeLog(context, read({ raceMs: 5000000, flag: 'STOP', status: 'finished', remainingMs: 0 }));
  assert.equal(flagHistoryOf(finished.flags).at(-1).state, 'chequered');
});
