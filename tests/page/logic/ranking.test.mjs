import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { rankBikes, sessionKind } from '../../../frontend/src/logic/ranking.js';
import { currentRider } from '../../../frontend/src/logic/riders.js';
import { FLAG_STATES, chequeredAt, flagPeriods, flagState } from '../../../frontend/src/logic/track_flags.js';
import { bikeLaps, sessionOf, stint } from '../support/race_fixtures.mjs';

test('one vocabulary of flag states; "STOP" with nothing remaining is the end', () => {
  // [flag, remaining, state]
  const cases = [
    ['GREEN', '05:00:00', 'green'], ['green', null, 'green'], ['SC', '02:00:00', 'sc'], ['Safety Car', null, 'sc'],
    ['FCY', null, 'fcy'], ['Code 60', null, 'fcy'], ['RED', null, 'red'], ['STOP', '01:10:00', 'red'],
    ['STOP', '00:00:00', 'chequered'], ['CHEQUERED', null, 'chequered'], ['checkered', null, 'chequered'],
    ['', null, ''], [null, null, ''], ['PURPLE', null, ''],
  ];
  for (const [flag, remaining, state] of cases) {
    assert.equal(flagState(flag, remaining), state, `${flag} ${remaining}`);
    assert.ok(FLAG_STATES.includes(state));
  }
  const history = [{ state: 'green', t: 0 }, { state: 'red', t: 100 }, { state: 'red', t: 150 }, { state: 'green', t: 400 }, { state: 'red', t: 900 }, { state: 'chequered', t: 1000 }];
  assert.deepEqual(flagPeriods(history, 'red'), [{ from: 100, to: 400 }, { from: 900, to: 1000 }]);
  assert.equal(chequeredAt(history), 1000);
});

test('practice and qualifying rank by best lap, a glitch giving no pole; a race by position', () => {
  assert.deepEqual(['race', 'qualifying', 'FP1', 'Superpole', 'warm-up', 'Essais libres 2'].map((type) => sessionKind({ session_type: type })),
    ['race', 'timed', 'timed', 'timed', 'timed', 'timed']);
  assert.equal(sessionKind({ name: 'Qualif 2' }), 'timed');
  assert.equal(sessionKind({}), 'race');
  const records = [
    ...bikeLaps('7', stint(1, 8, (lap) => ({ t: 138 + lap / 10 }))),
    ...bikeLaps('37', [...stint(1, 7, { t: 139.5 }), { lap: 8, t: 45.1 }]),
    ...bikeLaps('37T', stint(1, 8, { t: 137.25 })),
    ...bikeLaps('12', [{ lap: 1, t: null }]),
  ];
  const bikes = ['37', '7', '37T', '12'].map((number, i) => ({ number, pos: i + 1, cat: number === '37T' ? 'SST' : 'EWC', gapFirst: i ? `+${i}.0` : '-' }));
  const qualifying = loadRaceData(sessionOf(records, { race: { name: 'Q', session_type: 'qualifying' }, bikes })).view;
  assert.deepEqual(rankBikes(qualifying).map((row) => [row.bike.number, row.pos, row.catPos, row.gap]), [
    ['37T', 1, 1, '-'], ['7', 2, 1, '+0.850'], ['37', 3, 2, '+2.250'], ['12', 4, 3, ''],
  ]);
  const race = loadRaceData(sessionOf(records, { race: { name: 'Race', session_type: 'race' }, bikes })).view;
  assert.deepEqual(rankBikes(race).map((row) => [row.bike.number, row.gap]), [['37', '-'], ['7', '+1.0'], ['37T', '+2.0'], ['12', '+3.0']]);
});

test('the rider on the bike comes from the last lap record, not from currentDriverIdx', () => {
  const drivers = ['DUPONT Jean', 'MARTIN Paul', 'DURAND Luc'];
  const { view } = loadRaceData(sessionOf(bikeLaps('30', [...stint(1, 3), ...stint(4, 5, { di: 3 })]), { bikes: [{ number: 30, drivers, currentDriverIdx: 3 }] }));
  const [bike] = view.snapshot.bikes;
  // [bike fields, rider]
  const cases = [
    [{ lastDi: 2 }, 'MARTIN Paul'],
    [{ lastDi: 1, currentDriverIdx: 3 }, 'DUPONT Jean'],
    [{}, 'DURAND Luc'],
    [{ lastDi: 7 }, 'DURAND Luc'],
  ];
  for (const [fields, rider] of cases) assert.equal(currentRider({ ...bike, ...fields }, view, view.entries[0]), rider, JSON.stringify(fields));
  assert.equal(currentRider({ drivers, currentDriverIdx: 3 }), '');
});
