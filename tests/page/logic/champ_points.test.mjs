import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { makeRace } from '../../../tools/race_fixtures/index.mjs';
import {
  categoryBikes, categoryOfClass, checkRow, classOrderAt, classOrderNow, finishPoints, intermediateMarks, intermediatePoints, isTwentyFourHours,
  matchTeams, parseStandings, projectChampionship, standingsFor, teamKey,
} from '../../../frontend/src/logic/champ_points.js';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { rankBikes } from '../../../frontend/src/logic/ranking.js';
import { createReplayCursor, prepareReplay } from '../../../frontend/src/logic/replay.js';

const PDF_TEXT = new URL('../../native/commands/data/pdf/', import.meta.url);
const text = (name) => fs.readFileSync(new URL(name, PDF_TEXT), 'utf8');

test('the standings parser reads every row of the PDF fixtures and nothing else', () => {
  const general = parseStandings(text('standings_general.txt'));
  assert.equal(general.length, 1, 'the table continued on page 2 under its repeated heading stays one table');
  const rows = general[0].rows;
  assert.deepEqual(rows.map((row) => row.pos), Array.from({ length: 60 }, (_, k) => k + 1));
  assert.deepEqual(rows[0], { pos: 1, number: '26', team: 'Team Île-de-France', rounds: [], total: 295 });
  assert.deepEqual(rows[47], { pos: 48, number: '74', team: 'Racing Brûlé & Cie', rounds: [], total: 170 }, 'first row of page 2');
  assert.equal(rows[6].team, 'Pôle Mécanique Nîmes');
  assert.equal(rows.find((row) => row.number === '10').team, 'Motos Garçon 33', 'a figure inside a team name stays in it');
  assert.equal(standingsFor(text('standings_general.txt'), 'EWC').length, 60, 'a general classification serves any category');

  const sections = parseStandings(text('standings_categories.txt'));
  assert.deepEqual(sections.map(({ title, category, rows: r }) => [title, category, r.length]),
    [['Superstock', 'Superstock', 6], ['Formula EWC', 'EWC', 6], ['Open', null, 6]]);
  // The watermark drawn after the last row arrives glued to its total ("136D").
  assert.deepEqual(sections[2].rows[5], { pos: 6, number: '32', team: 'Pôle Mécanique Nîmes', rounds: [], total: 136 });
  const categories = text('standings_categories.txt');
  assert.deepEqual(standingsFor(categories, 'EWC').map((row) => row.number), ['67', '77', '89', '11', '71', '90']);
  assert.deepEqual(standingsFor(categories, 'Superstock').map((row) => row.total), [145, 145, 145, 140, 136, 136]);
  assert.deepEqual(standingsFor(categories, 'Production'), [], 'no Production table: no rows');
  assert.deepEqual(parseStandings('Classement\n\nPage 1 / 1'), []);
});

test('round points are read under their headings and must give the total', () => {
  // A cup's table as the extractor writes it: one line per row, cells separated by blanks.
  const cup = ['Superstock', '', 'Pos. N° Équipe R1 R2 R3 R4 Total', '',
    '1 26 Team Île-de-France 40 33 28 – 101', '', '2 51 Racing Brûlé & Cie 33 40 – – 73', '',
    '3 10 Motos Garçon 33 28 24 40 33 101', '', '4 96 Team Lézard Vert 24 28 33 – 80'].join('\n');
  const rows = standingsFor(cup, 'Superstock');
  assert.deepEqual(rows.map((row) => [row.team, row.rounds, row.total]), [
    ['Team Île-de-France', [40, 33, 28, null], 101], ['Racing Brûlé & Cie', [33, 40, null, null], 73],
    ['Motos Garçon 33', [28, 24, 40, 33], 101], ['Team Lézard Vert', [24, 28, 33, null], 80]]);
  // [row, category, check]
  for (const [row, category, ok] of [[rows[0], 'Superstock', true], [rows[2], 'Superstock', true], [rows[2], 'EWC', false],
    [rows[3], 'Superstock', false], [{ rounds: [], total: 5 }, 'EWC', null]]) {
    assert.equal(checkRow(row, category), ok, `${row.team} in ${category}`);
  }
});

test('live classes, race length and the finish scale', () => {
  assert.deepEqual(['EWC', 'SST', 'PRD', 'EXP', 'sst', '__proto__', undefined].map(categoryOfClass),
    ['EWC', 'Superstock', 'Production', null, 'Superstock', null, null]);
  // [clocks, override, 24 hours]
  for (const [clocks, length, expected] of [[{ elapsed: 3600, remaining: 82800 }, 'auto', true],
    [{ elapsed: 29000, remaining: 0 }, 'auto', false], [{ elapsed: null, remaining: null }, 'auto', false],
    [{ elapsed: 29000, remaining: 0 }, '24', true], [{ elapsed: 3600, remaining: 82800 }, 'short', false]]) {
    assert.equal(isTwentyFourHours(clocks, length), expected, `${JSON.stringify(clocks)} ${length}`);
  }
  assert.deepEqual([1, 2, 13, 14, 20, 21, 0].map((place) => finishPoints(place)), [40, 33, 8, 7, 1, 0, 0]);
  assert.deepEqual([1, 2, 20].map((place) => finishPoints(place, true)), [60, 49.5, 1.5], 'half points are kept');
});

test('teams are matched to bikes by name, one bike each, and the remembered mapping cannot reach a prototype', () => {
  const rows = standingsFor(text('standings_categories.txt'), 'EWC');
  const bikes = [{ number: '89', team: 'BOHM & FILS RACING' }, { number: '77', team: 'Böhm et Fils Racing' },
    { number: '5', team: 'Ecurie Saint Etienne' }, { number: '71', team: 'Equipe Rhone Alpes Endurance' }];
  const mapping = matchTeams(rows, bikes, 'EWC');
  assert.deepEqual([...mapping].sort(), [[1, '77'], [2, '89'], [3, '5'], [4, '71']],
    'the printed number decides between two bikes of one team name; no bike twice');
  const remembered = new Map([[teamKey('EWC', rows[0]), '5'], ['__proto__', '77'], [teamKey('EWC', rows[3]), '5']]);
  const again = matchTeams(rows, bikes, 'EWC', remembered);
  assert.equal(again.get(0), '5', 'the remembered choice comes first');
  assert.notEqual(again.get(3), '5', 'one bike per team');
  assert.deepEqual([...matchTeams(rows, [], 'EWC', remembered)].sort(), [[0, '5']], 'with no session the remembered choice stands');
});

function standing(team, number, total, rounds = []) {
  return { pos: 0, team, number, rounds, total };
}

// A 24-hour race of EWC and Superstock bikes, and its view at a race time.
const RACE = makeRace({ hours: 24, count: 16, seed: 31, classes: { EWC: 10, SST: 6 }, safetyCars: [] });
const REPLAY = prepareReplay(RACE).replay;
const viewAt = (time) => loadRaceData(createReplayCursor(REPLAY).seek(time)).view;

function project(view, category, now, standings, options = {}) {
  const bikes = categoryBikes(view.snapshot.bikes, category);
  const mapping = new Map(standings.map((row, index) => [index, row.number]));
  return projectChampionship({
    category, standings, mapping, bikes, order: classOrderNow(rankBikes(view), category),
    marks: intermediateMarks(view, category, now), ...options,
  });
}

test('points tables: before 8 h, after 8 h, ×1.5, and a seek back past the mark', () => {
  const before = viewAt(7 * 3600);
  const leader = classOrderNow(rankBikes(before), 'EWC')[0];
  const grid = [leader];
  const standings = [standing('Leader', leader, 100)];
  const early = project(before, 'EWC', 7 * 3600, standings, { grid }).rows.find((row) => row.number === leader);
  assert.deepEqual([early.interm, early.race, early.projected], [0, 40 + 10 + 10 + 5, 165], 'both marks to come count in "Course"');

  const after = viewAt(9 * 3600);
  const atEight = classOrderAt(after, 'EWC', 8 * 3600);
  const rows = project(after, 'EWC', 9 * 3600, standings, { grid }).rows;
  const first = rows.find((row) => row.number === atEight[0]);
  assert.equal(first.interm, 10, 'the leader at 8 h exactly earns the 10 points');
  const second = rows.find((row) => row.number === atEight[1]);
  assert.equal(second.interm, 9);
  assert.equal(rows.reduce((sum, row) => sum + row.interm, 0), 10 + 9 + 8 + 7 + 6 + 5 + 4 + 3 + 2 + 1);
  const now = classOrderNow(rankBikes(after), 'EWC');
  const place = now.indexOf(first.number) + 1;
  assert.equal(first.race, finishPoints(place) + intermediatePoints(place) + (grid.includes(first.number) ? 5 : 0),
    'finish, grid and the 16 h mark still to come');
  assert.equal(rows.length, 10, 'the category\'s bikes no team maps to get a row of their own');
  assert.ok(rows.filter((row) => row.team !== 'Leader').every((row) => row.current === 0));

  const lastRound = project(after, 'EWC', 9 * 3600, standings, { lastRound: true }).rows;
  const winner = lastRound.find((row) => row.number === now[0]);
  assert.equal(winner.race, 60 + 10, 'only the finish points are multiplied');

  // A seek back to 7 h: the mark is upcoming again and its points back in "Course".
  const marks = intermediateMarks(viewAt(7 * 3600), 'EWC', 7 * 3600);
  assert.deepEqual(marks.map((mark) => mark.passed), [false, false]);
  assert.deepEqual(intermediateMarks(after, 'EWC', 9 * 3600).map((mark) => mark.passed), [true, false]);
});

test('best three of four in a cup, in a 24-hour race', () => {
  const view = viewAt(9 * 3600);
  const order = classOrderNow(rankBikes(view), 'Superstock');
  const atEight = classOrderAt(view, 'Superstock', 8 * 3600);
  const standingsOf = (number, rounds) => [standing('Coupe', number, rounds.reduce((a, b) => a + b, 0), rounds)];
  // The last of the class: its finish points, plus the 8 h points earned.
  const last = order.at(-1);
  const row = (number, rounds) => project(view, 'Superstock', 9 * 3600, standingsOf(number, rounds)).rows.find((r) => r.number === number);
  const lastRow = row(last, [40, 33, 40, null]);
  const worth = lastRow.interm + lastRow.race;
  assert.ok(worth > 0 && worth < 33);
  assert.deepEqual([lastRow.projected, lastRow.dropped], [113, true], 'a race below the worst result is dropped, its 8 h points with it');
  const counted = row(last, [40, 40, worth - 1, null]);
  assert.deepEqual([counted.projected, counted.dropped], [80 + worth, false], 'current − worst + every point of this race');
  const two = row(last, [40, 40, null, null]);
  assert.deepEqual([two.projected, two.dropped], [80 + worth, false], 'fewer than three results: the race adds');
  const ewc = project(view, 'EWC', 9 * 3600, [standing('E', classOrderNow(rankBikes(view), 'EWC').at(-1), 113, [40, 33, 40, null])]).rows[0];
  assert.equal(ewc.dropped, false, 'every result counts in EWC');
  assert.ok(atEight.length > 0);
});

test('the class order at 8 h is the same at any replay speed', () => {
  const mark = 8 * 3600;
  const expected = classOrderAt(loadRaceData(RACE).view, 'EWC', mark);
  for (const step of [60, 600, 5400]) {
    const cursor = createReplayCursor(REPLAY);
    const { data } = loadRaceData(cursor.seek(0));
    let view = data.view();
    for (let now = step; now < mark + 3 * step; now += step) {
      const batch = cursor.advance(now);
      if (batch) view = data.apply(batch, { recorded: true }).view;
    }
    assert.deepEqual(classOrderAt(view, 'EWC', mark), expected, `x${step}`);
    const passed = intermediateMarks(view, 'EWC', mark + 3 * step - step);
    assert.deepEqual(passed[0].order, expected);
  }
});
