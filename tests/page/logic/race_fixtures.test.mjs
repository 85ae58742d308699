import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lapsOf, makeNationalSession, makeRace, passingsOf, serializeSession } from '../../../tools/race_fixtures/index.mjs';

function assertWellFormed(session) {
  const lengths = new Set(Object.values(session.cols).map((column) => column.length));
  assert.equal(lengths.size, 1, 'columns of equal length');
  assert.deepEqual(session.bikes.map((bike) => bike.pos), session.bikes.map((_, i) => i + 1));
  for (const bike of session.bikes) {
    const own = passingsOf(session, bike.number);
    assert.equal(bike.totalLaps, Math.max(...own.map((p) => p.lap)), `bike ${bike.number} totalLaps`);
    assert.equal(bike.bestLap, Math.min(...own.map((p) => p.t)), `bike ${bike.number} bestLap`);
  }
}

test('a 24-hour race of 50 bikes holds about three times the passings of the eight hours', () => {
  const race = makeRace({ hours: 24 });
  assertWellFormed(race);
  assert.equal(race.bikes.length, 50);
  assert.ok(race.cols.n.length > 24000 && race.cols.n.length < 32000, String(race.cols.n.length));
  assert.equal(race.bikes[0].totalLaps, race.race.leaderLap);
  assert.ok(race.cols.pin.filter((flag) => flag === 1).length > 50 * 15, 'stops all race long');
  assert.equal(serializeSession(makeRace({ hours: 24 })), serializeSession(race), 'same options, same session');
});

test('a national-series session has three sectors, one rider and no pit, tyre or speed data', () => {
  for (const kind of ['race', 'practice', 'qualifying']) {
    const session = makeNationalSession({ kind, series: 'promosport' });
    assertWellFormed(session);
    assert.equal(session.race.session_type, kind);
    assert.equal(session.source, 'promosport');
    assert.ok(session.cols.i4.every((value) => value === null));
    assert.ok(session.cols.i5.every((value) => value === null));
    assert.ok(['pin', 'pout', 'pinf', 'poutf'].every((flag) => session.cols[flag].every((value) => value === 0)));
    assert.ok(session.bikes.every((bike) => bike.drivers.length === 1 && bike.tires === '' && bike.pitStops === 0));
  }
  const practice = makeNationalSession({ kind: 'practice' });
  const bests = practice.bikes.map((bike) => Math.min(...lapsOf(practice, bike.number).filter((p) => p.lap > 1).map((p) => p.t)));
  assert.deepEqual(bests, bests.slice().sort((a, b) => a - b), 'practice is ordered by best lap');
});

test('numbers with a suffix are bikes of their own', () => {
  const session = makeNationalSession({ kind: 'practice', numbers: ['37', '37T', '37T2', '12'] });
  assert.deepEqual(session.bikes.map((bike) => bike.number).sort(), ['12', '37', '37T', '37T2']);
  for (const number of ['37', '37T', '37T2']) {
    const laps = lapsOf(session, number);
    assert.ok(laps.length > 5);
    assert.ok(laps.every((p) => p.n === number));
  }
  assert.notEqual(serializeSession(makeNationalSession({ seed: 2 })), serializeSession(makeNationalSession({ seed: 3 })));
});

test('the generator makes the shapes of a start behind the Safety Car, a red flag and a qualifying out of the pits', () => {
  const behindSafetyCar = makeRace({ hours: 2, count: 10, seed: 3, classes: { EWC: 10 }, safetyCars: [[0, 900000]] });
  assertWellFormed(behindSafetyCar);
  const early = lapsOf(behindSafetyCar, 1).filter((lap) => lap.race <= 900);
  assert.ok(early.length >= 3 && early.slice(1).every((lap) => lap.t > 195), 'laps behind the Safety Car first');
  assert.equal(behindSafetyCar.flagHistory, undefined, 'a file without a red flag carries no flag history');

  // Half an hour of red flag from 50 minutes: no passing in it; each bike's lap that the
  // red flag interrupted ends in the pit lane, left out like a pit-in lap, and the record
  // after the restart carries the pit flags of a stop without more stand time.
  const red = makeRace({ hours: 2, count: 10, seed: 5, classes: { EWC: 10 }, redFlags: [[3000000, 4800000]] });
  assertWellFormed(red);
  assert.deepEqual(red.flagHistory.map((entry) => [entry.state, entry.t]), [['green', 0], ['sc', 2160], ['red', 3000], ['green', 4800], ['chequered', red.flagHistory.at(-1).t]]);
  assert.ok(red.cols.race.every((race) => race === null || race <= 3000 + 150 || race > 4800 + 24));
  for (const bike of red.bikes) {
    const laps = lapsOf(red, bike.number);
    const restart = laps.find((lap) => lap.race > 4800);
    const before = laps[laps.indexOf(restart) - 1];
    assert.equal(restart.lap, before.lap + 2, `bike ${bike.number}: the lap into the pit lane is left out`);
    assert.deepEqual([restart.pin, restart.pout, restart.poutf, restart.tst, restart.run], [1, 1, 1, before.tst, before.run]);
  }

  const qualifying = makeNationalSession({ kind: 'qualifying', count: 22, minutes: 13, outLapMs: 54000, seed: 4 });
  assertWellFormed(qualifying);
  for (const bike of qualifying.bikes) {
    const [out, flying] = lapsOf(qualifying, bike.number);
    assert.ok(out.t - flying.t > 45, `bike ${bike.number}: an out lap, then a flying lap`);
  }
});
