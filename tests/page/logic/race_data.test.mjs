import { test } from 'node:test';
import assert from 'node:assert/strict';
import { entriesOf, loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { ABERRANT, PIT_SECTORS, UNTIMED, createLapReference } from '../../../frontend/src/logic/lap_flags.js';
import { createReplayCursor, prepareReplay } from '../../../frontend/src/logic/replay.js';
import { makeRace } from '../../../tools/race_fixtures/index.mjs';
import { historyOf } from '../../../frontend/src/logic/derived.js';
import { stackSnapshots, toDocument } from '../../../frontend/src/logic/snapshot.js';
import { bikeLaps, columnsOf, sessionOf, stint } from '../support/race_fixtures.mjs';

const rowsOf = (view, key) => view.byKey[key].rows.map((row) => [view.snapshot.cols.lap[row], view.snapshot.cols.t[row], view.snapshot.cols.i2[row]]);

test('a passing held twice keeps its first copy, filled from the later ones', () => {
  const cols = {
    n: [7, '7', '37T', 7, 7],
    lap: [1, 2, 1, 2, 1],
    t: [140.1, 0, 150.2, 141.7, 139.9],
    i2: [null, 35.1, 36, 35.9, 34.4],
  };
  const { view } = loadRaceData({ cols });
  assert.equal(view.passings, 3);
  assert.deepEqual(rowsOf(view, '7'), [[1, 140.1, 34.4], [2, 141.7, 35.1]]);
  // A live batch repeating a lap fills nothing that is already there.
  const { data } = loadRaceData({ cols });
  const after = data.apply({ cols: { n: ['7', '7'], lap: [2, 3], t: [129, 142.2], i2: [12, 35] } }).view;
  assert.deepEqual(rowsOf(after, '7'), [[1, 140.1, 34.4], [2, 141.7, 35.1], [3, 142.2, 35]]);
});

test('bikes are their number as text: 37, 37T and 37T2 are three bikes, 0 is a bike', () => {
  const doc = {
    bikes: [{ number: 37, team: 'A' }, { number: '37T' }, { number: '37T2' }, { number: 0 }, { number: '37', drivers: ['X Y'] }],
    cols: { n: [37, '37T', '37T2', 0, '37'], lap: [1, 1, 1, 1, 1], t: [140, 141, 142, 143, 139] },
  };
  const { view } = loadRaceData(doc);
  assert.deepEqual(view.snapshot.bikes.map((bike) => bike.number), ['37', '37T', '37T2', '0']);
  assert.deepEqual(view.snapshot.bikes[0], { number: '37', team: 'A', drivers: ['X Y'] }, 'the bike returned twice is one, filled');
  assert.deepEqual(view.entries.map((entry) => [entry.key, entry.laps.length]), [['37', 1], ['37T', 1], ['37T2', 1], ['0', 1]]);
  const stored = toDocument(view.snapshot);
  assert.deepEqual(stored.bikes.map((bike) => bike.number), [37, '37T', '37T2', 0]);
  assert.deepEqual(stored.cols.n, [37, '37T', '37T2', 0]);
  assert.deepEqual(toDocument(loadRaceData({ bikes: [{ number: '007' }] }).view.snapshot).bikes[0].number, '007');
});

test('lap flags are set once on arrival: untimed, aberrant against the session, pit-lane sectors', () => {
  const records = bikeLaps('7', [{ lap: 0, t: 0, poutf: 1 }, ...stint(1, 24, (lap) => ({ t: 140 + (lap % 5) })), { lap: 25, t: 12.3 }, { lap: 26, pin: 1, pout: 1, t: 185 }, { lap: 27, t: null }]);
  const { view } = loadRaceData(sessionOf(records));
  const flagOf = (lap) => view.flags[records.findIndex((record) => record.lap === lap)];
  assert.equal(flagOf(0), UNTIMED | PIT_SECTORS);
  assert.equal(flagOf(3), 0);
  assert.equal(flagOf(25), ABERRANT);
  assert.equal(flagOf(26), PIT_SECTORS);
  assert.equal(flagOf(27), UNTIMED);
  assert.equal(historyOf(view, view.entries[0]).bestMs, 140000, 'a glitch is never the best lap');
  // With too few laps there is no reference yet; once there is, the early glitch is caught.
  const early = loadRaceData(sessionOf(records.slice(20, 27)));
  assert.equal(early.view.referenceMs, null);
  const later = early.data.apply({ cols: columnsOf(records.slice(0, 20)) }).view;
  assert.equal(later.flags[records.slice(20, 27).findIndex((record) => record.lap === 25)], ABERRANT);
});

const aberrantCount = (view) => {
  let count = 0;
  for (let row = 0; row < view.passings; row += 1) if (view.flags[row] & ABERRANT) count += 1;
  return count;
};

test('a race started behind the Safety Car, replayed: laps at pace are glitches only until three of them are in', () => {
  // Fifteen minutes of laps at about 205 s, then laps at about 142 s. Until three laps at
  // pace are held, one cannot be told from a glitch; then the reference moves to them.
  const race = makeRace({ hours: 2, count: 20, seed: 3, classes: { EWC: 20 }, safetyCars: [[0, 900000]] });
  const cursor = createReplayCursor(prepareReplay(race).replay);
  const { data } = loadRaceData(cursor.seek(0));
  let view = data.view();
  let atPace = 0;
  for (let t = 0; !cursor.ended; t += 5) {
    const batch = cursor.advance(t);
    if (batch) view = data.apply(batch, { recorded: true }).view;
    const { t: times, lap } = view.snapshot.cols;
    atPace = 0;
    for (let row = 0; row < view.passings; row += 1) if (lap[row] >= 2 && times[row] < 160) atPace += 1;
    assert.equal(aberrantCount(view), atPace < 3 ? atPace : 0, `at ${t} s`);
  }
  assert.ok(view.passings > 900);
  assert.ok(view.referenceMs > 135000 && view.referenceMs < 150000, String(view.referenceMs));
  assert.equal(aberrantCount(loadRaceData(race).view), 0);
});

test('the glitch reference costs a poll what the poll brings: over a 24-hour race no held lap is looked at again', () => {
  const race = makeRace({ hours: 24 });
  const reference = createLapReference();
  const rows = race.cols.race.map((t, row) => [t ?? -1, row]).sort((a, b) => a[0] - b[0]).map(([, row]) => row);
  let next = 0;
  let lookedAgain = 0;
  let moves = 0;
  let previous = null;
  for (let t = 0; next < rows.length; t += 5) {
    while (next < rows.length && (race.cols.race[rows[next]] ?? -1) <= t) reference.add(race.cols, rows[next++]);
    const settled = reference.settle();
    lookedAgain += settled.rows.length;
    if (settled.referenceMs !== previous) moves += 1;
    previous = settled.referenceMs;
  }
  assert.ok(moves > 100, 'the reference follows the race');
  assert.equal(lookedAgain, 0, 'no lap lies near the limit, so none is looked at again');
});

test('members beside the timing are kept on load, on writes and in the export', () => {
  const raceLog = [{ at: '00:12:00', text: 'Pluie virage 3' }];
  const doc = { race: { name: 'Race', flag: 'GREEN', elapsed: '00:10:00' }, bikes: [], cols: { n: [], lap: [] }, source: 'api-live', raceLog, notes: { stops: { '30#1': 'casse' } }, custom: { kept: true } };
  const { data, view } = loadRaceData(doc);
  assert.deepEqual(view.snapshot.raceLog, raceLog);
  assert.ok(Object.isFrozen(view.snapshot.raceLog[0]));
  assert.equal(view.snapshot.flagHistory, undefined, 'a loaded document brings its own history');
  const patched = data.apply({ race: { flag: 'RED', elapsed: '01:02:03' }, fuelNotes: { '30': [12.5] } }).view;
  assert.deepEqual(patched.snapshot.flagHistory, [{ flag: 'RED', state: 'red', t: 3723, elapsed: '01:02:03' }]);
  const same = data.apply({ race: { flag: 'RED', elapsed: '01:03:00' } }).view;
  assert.equal(same.snapshot.flagHistory.length, 1, 'only a change of flag is recorded');
  const clockless = loadRaceData(sessionOf(bikeLaps('7', stint(1, 3)), { race: { flag: 'GREEN' } })).data.apply({ race: { flag: 'SC' } }).view;
  assert.deepEqual(clockless.snapshot.flagHistory.map((entry) => [entry.state, entry.t]), [['sc', 420]], 'without a clock, the latest race time');
  const stored = JSON.parse(JSON.stringify(toDocument(same.snapshot)));
  assert.deepEqual(Object.keys(stored).slice(0, 4), ['race', 'bikes', 'cols', 'source']);
  assert.deepEqual(stored.custom, { kept: true });
  assert.deepEqual(stored.fuelNotes, { '30': [12.5] });
  assert.deepEqual(loadRaceData(stored).view.snapshot.flagHistory, same.snapshot.flagHistory);
  assert.match(data.apply({ bikes: {} }).error, /motos/);
  assert.match(data.apply({ cols: { n: [1], lap: [] } }).error, /longueur/);
  assert.equal(data.view(), same, 'a refused batch changes nothing');
});

test('a write moves the version of the bikes it touched only, and their derivations alone are redone', () => {
  const { data, view } = loadRaceData(sessionOf([...bikeLaps('7', stint(1, 5)), ...bikeLaps('30', stint(1, 5))]));
  const seven = historyOf(view, view.byKey['7']);
  const thirty = historyOf(view, view.byKey['30']);
  const next = data.apply({ cols: columnsOf(bikeLaps('30', stint(6, 6))), race: { elapsed: '00:14:00' } }).view;
  assert.equal(next.byKey['7'], view.byKey['7']);
  assert.ok(next.byKey['30'].version > view.byKey['30'].version);
  assert.equal(historyOf(next, next.byKey['7']), seven);
  assert.notEqual(historyOf(next, next.byKey['30']), thirty);
  assert.equal(historyOf(next, next.byKey['30']).stints[0].laps, 6);
});

test('stacked files keep their passings apart by session; partial crossings stay out of the passings', () => {
  const q1 = sessionOf(bikeLaps('7', stint(1, 3, { t: 141 })), { race: { name: 'Qualif 1' } });
  const q2 = sessionOf(bikeLaps('7', stint(1, 3, { t: 139 })), { race: { name: 'Qualif 2' } });
  const { view } = loadRaceData(stackSnapshots([{ key: 'Q1', document: q1 }, { key: 'Q2', document: q2 }]));
  assert.equal(view.passings, 6);
  assert.equal(view.snapshot.bikes.length, 1);
  assert.deepEqual(entriesOf(view, '7').map((entry) => [entry.session, entry.laps.length]), [['Q1', 3], ['Q2', 3]]);

  const { data } = loadRaceData(sessionOf(bikeLaps('7', stint(1, 2))));
  const partial = data.apply({ partials: [{ n: 7, lap: 3, i1: 35.2 }, { n: '7', lap: 2, i1: 1 }] }).view;
  assert.equal(partial.passings, 2);
  assert.deepEqual(Object.keys(partial.partials), ['7']);
  assert.equal(partial.partials['7'].i1, 35.2);
  const crossed = data.apply({ cols: columnsOf(bikeLaps('7', [{ lap: 3 }])) }).view;
  assert.deepEqual(Object.keys(crossed.partials), [], 'the full crossing replaces the partial one');
});
