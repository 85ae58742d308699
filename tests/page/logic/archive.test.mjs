// The race archive: a race's summary, one entry per event, session and year, the
// comparison of two races, and an archive read as outside input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeRace } from '../../../tools/race_fixtures/index.mjs';
import { archiveEntry, checkArchive, compareRaces, emptyArchive, mergeArchives, readArchive, withRace } from '../../../frontend/src/logic/archive.js';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { rankBikes } from '../../../frontend/src/logic/ranking.js';

function archived(seed, epochShift = 0) {
  const race = makeRace({ seed, hours: 1, count: 12, classes: { EWC: 8, SST: 4 }, event: '8 Heures de Val-Clair' });
  for (const bike of race.bikes) bike.lastEpochMs += epochShift;
  const { view } = loadRaceData(race);
  return archiveEntry(view.snapshot, rankBikes(view), new Date('2026-05-01T10:00:00Z'));
}

test('a race archived twice in a year is kept once; two years compare team by team', () => {
  const year = 365 * 24 * 3600 * 1000;
  const first = archived(1);
  const again = archived(1);
  const next = archived(1, year);
  assert.equal(first.key, again.key);
  assert.notEqual(first.key, next.key);
  let archive = withRace(withRace(emptyArchive(), first), again);
  assert.equal(archive.races.length, 1);
  assert.equal(archive.races[0].teams[0].pos, 1);
  archive = withRace(archive, next);
  assert.deepEqual(archive.races.map((race) => race.year), [next.year - 1, next.year]);
  const rows = compareRaces(archive.races[0], archive.races[1]);
  assert.ok(rows.length > 0);
  for (const row of rows) {
    assert.equal(row.pos, row.after.pos - row.before.pos);
    assert.equal(row.laps, row.after.laps - row.before.laps);
  }
  const text = JSON.stringify(archive);
  assert.deepEqual(readArchive(text).archive, archive);
  assert.deepEqual(readArchive(null).archive, emptyArchive());
});

test('an archive from outside keeps known fields only; anything else is refused', () => {
  const value = JSON.parse(`{"format":"qiro-vantor-archive","version":1,"races":[
    {"key":"k","event":"E","__proto__":{"x":1},"teams":[{"team":"<b>T</b>","pos":"1","laps":20,"riders":["A",3],"extra":1}]},
    {"event":"no key"}, 7]}`);
  const { archive } = checkArchive(value);
  assert.equal(archive.races.length, 1);
  assert.deepEqual(archive.races[0].teams[0], { number: '', team: '<b>T</b>', cat: '', pos: null, catPos: null, laps: 20, bestLap: null, pitStops: null, riders: ['A'] });
  assert.equal(Object.getPrototypeOf(archive.races[0]), Object.prototype);
  for (const refused of [null, [], { race: {}, bikes: [] }, { format: 'qiro-vantor-archive', version: 2, races: [] }]) {
    assert.ok(checkArchive(refused).error, JSON.stringify(refused));
  }
  assert.match(readArchive('{').error, /JSON/);
  assert.equal(mergeArchives(emptyArchive(), archive).races.length, 1);
});
