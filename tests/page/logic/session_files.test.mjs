// Session files: the checks at every entry, several files together, the export's round
// trip, the names of session files, and CSV both ways.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import Papa from 'papaparse';
import { lapsOf, makeNationalSession } from '../../../tools/race_fixtures/index.mjs';
import { bestSectorsTable } from '../../../frontend/src/logic/best_sectors.js';
import { NEUTRAL_FILTERS } from '../../../frontend/src/logic/filters.js';
import { lapTimeSeries } from '../../../frontend/src/logic/lap_charts.js';
import { lapHistory } from '../../../frontend/src/logic/lap_history.js';
import { regularityTable } from '../../../frontend/src/logic/regularity.js';
import { towerRows } from '../../../frontend/src/logic/tower.js';
import { claimSession, raceState } from '../../../frontend/src/core/race_state.js';
import { historyOf } from '../../../frontend/src/logic/derived.js';
import { entriesOf, loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { rankBikes } from '../../../frontend/src/logic/ranking.js';
import { parseStartTime, prepareReplayFile } from '../../../frontend/src/logic/replay.js';
import {
  checkSessionFile, chooseShown, colourGroupRider, exportDocument, isValidSessionName, mergeShown, neutraliseCell, parseCsvSession,
  sessionFileName, slugify, toCsv,
} from '../../../frontend/src/logic/session_files.js';
import { bikeLaps, sessionOf, stint } from '../support/race_fixtures.mjs';

console.warn = () => {};

const race = () => sessionOf([...bikeLaps('7', stint(1, 4)), ...bikeLaps('30', stint(1, 4, { t: 142 }))]);

test('refused files and starts leave the session shown as it was', () => {
  const shown = claimSession('file');
  assert.deepEqual(shown.load(race()), { ok: true });
  const before = raceState.view();
  const unequal = race();
  unequal.cols.t.pop();
  const textTime = race();
  textTime.cols.t[2] = '2:16.034';
  const cases = [
    [null, /pas une séance/],
    [[], /pas une séance/],
    ['{"race":{}}', /pas une séance/],
    [{ format: 'qiro-vantor-archive', version: 1, races: [] }, /archive des courses/],
    [{ format: 'qiro-vantor-settings', version: 1, settings: {} }, /configuration/],
    [{ hello: 'world' }, /ni course/],
    [{ race: [], bikes: [] }, /course \(race\)/],
    [{ race: {}, bikes: [1, 2] }, /motos/],
    [unequal, /colonne t n'a pas la longueur/],
    [textTime, /temps non numérique dans la colonne t \(passage 3\)/],
    [{ race: { name: 'Course' }, bikes: [], cols: {} }, /aucun passage chronométré/, 'replay'],
    [race(), /h:mm:ss/, '2:30'],
    [race(), /h:mm:ss/, '1:75:00'],
  ];
  // The path of a load and of the replay dialog: the file's checks, then for a replay
  // its passings and the start time; only then would a claim load anything.
  for (const [value, message, start] of cases) {
    const checked = checkSessionFile(value);
    let error = checked.error;
    if (!error && start) error = prepareReplayFile(value).error ?? parseStartTime(start).error;
    assert.match(error ?? '', message, JSON.stringify(value)?.slice(0, 60));
  }
  assert.equal(raceState.view(), before, 'nothing was loaded');
});

test('a "__proto__" key of a shared file does nothing; a bike listed twice keeps its more complete copy', () => {
  const text = JSON.stringify(race()).replace('"race":{', '"race":{"__proto__":{"polluted":true},')
    .replace('"bikes":[{', '"bikes":[{"__proto__":{"pos":99},"constructor":{"x":1},');
  const value = JSON.parse(text);
  value.bikes.push({ number: 7, team: 'Team 7', cat: 'EWC', pos: 1, brand: 'BMW', tires: 'Dunlop', drivers: ['A B'] });
  const { document } = checkSessionFile(value);
  assert.equal(document.bikes.length, 2);
  assert.equal(document.bikes[0].brand, 'BMW', 'the more complete copy');
  const { view } = loadRaceData(document);
  assert.equal(({}).polluted, undefined);
  assert.equal(Object.getPrototypeOf(view.snapshot.race), Object.prototype);
  assert.equal(Object.getPrototypeOf(view.snapshot.bikes[0]), Object.prototype);
  assert.equal(view.snapshot.bikes[0].pos, 1);
});

// Two qualifying sessions of the same eight bikes, as the files "q1.json" and "q2.json".
function qualifyingFiles() {
  const q1 = makeNationalSession({ kind: 'qualifying', seed: 1, minutes: 15, count: 8 });
  const q2 = makeNationalSession({ kind: 'qualifying', seed: 2, minutes: 15, count: 8 });
  q1.race.name = 'Qualif 1';
  q2.race.name = 'Qualif 2';
  return { q1, q2, files: [q1, q2].map((document, i) => ({ name: `q${i + 1}.json`, document: checkSessionFile(document).document })) };
}

test('Q1 + Q2 picked together keep every lap; a race picked with a qualifying session shows the race', () => {
  const { q1, q2, files } = qualifyingFiles();
  const { shown } = chooseShown(files);
  assert.deepEqual(shown, [0, 1]);
  const { view } = loadRaceData(mergeShown(files));
  assert.equal(view.passings, q1.cols.n.length + q2.cols.n.length);
  const number = String(q1.bikes[0].number);
  assert.deepEqual(entriesOf(view, number).map((entry) => entry.session), ['q1.json', 'q2.json']);
  for (const entry of entriesOf(view, number)) assert.ok(entry.laps.includes(1), 'both sessions start at lap 1');
  // The best lap of the two sessions ranks the bike.
  const best = Math.min(...entriesOf(view, number).map((entry) => historyOf(view, entry).bestMs));
  assert.equal(rankBikes(view).find((row) => row.bike.number === number).bestMs, best);

  const course = checkSessionFile(makeNationalSession({ kind: 'race', seed: 3, minutes: 10, count: 8 })).document;
  const mixed = [...files, { name: 'course.json', document: course }];
  assert.deepEqual(chooseShown(mixed), { lead: 2, shown: [2] });
});

test('Q1 + Q2 stacked: the tower and every view read both sessions of a bike, one after the other on the lap axis', () => {
  const { q1, q2, files } = qualifyingFiles();
  const { view } = loadRaceData(mergeShown(files));
  const q1Laps = Math.max(...q1.cols.lap);
  const numbers = q1.bikes.map((bike) => String(bike.number));
  const rows = new Map(towerRows(view, { selection: { bikes: [], reference: null, pinned: [] }, filters: NEUTRAL_FILTERS, threshold: 40, now: null, lastPassing: null })
    .rows.map((row) => [row.number, row]));
  const history = lapHistory(view, numbers, { count: 100, sectors: 3 });
  const series = new Map(lapTimeSeries(view, numbers, { percent: 40, exclude: false }).map((item) => [item.number, item]));
  const sectors = new Map(bestSectorsTable(view, numbers, { percent: 40, exclude: false, value: 'best' }).rows.map((row) => [row.number, row]));
  const consistency = new Map(regularityTable(view, numbers, { group: 'team', exclude: false, percent: 40 }).rows.map((row) => [row.number, row]));
  for (const number of numbers) {
    const laps = [q1, q2].map((session) => lapsOf(session, Number(number)));
    const all = laps.flat();
    const expected = {
      best: Math.round(Math.min(...all.filter((lap) => lap.lap >= 1).map((lap) => lap.t)) * 1000),
      laps: laps[0].at(-1).lap + laps[1].at(-1).lap,
      s1: Math.round(Math.min(...all.map((lap) => lap.i1)) * 1000),
      x: [...laps[0].map((lap) => lap.lap), ...laps[1].map((lap) => q1Laps + lap.lap)],
    };
    const own = history.filter((row) => row.number === number);
    assert.deepEqual({
      best: rows.get(number).bestMs,
      laps: rows.get(number).laps,
      s1: sectors.get(number).values[0],
      x: series.get(number).points.map((point) => point.x),
    }, expected, `bike ${number}`);
    assert.deepEqual(own.map((row) => row.lap), all.map((lap) => lap.lap), `bike ${number}: Q1's laps, then Q2's, in the lap history`);
    assert.equal(consistency.get(number).laps, all.length, `bike ${number}: every lap of both sessions in the statistics`);
  }
  assert.ok(history.findIndex((row) => row.lap === 1) < history.findLastIndex((row) => row.lap === q1Laps), 'rows of Q1 first');
});

test('a lap of a colour group\'s qualifying session that lacks its rider index is that group\'s rider', () => {
  const names = [
    [{ name: 'Qualif Bleu', session_type: 'qualifying' }, '', 1],
    [{ name: 'Qualifying — Yellow riders', session_type: 'qualifying' }, '', 2],
    [{ name: 'Essais qualificatifs pilotes ROUGES', session_type: 'qualifying' }, '', 3],
    [{ name: 'Qualifications', session_type: 'qualifying' }, 'Q_vert.json', 4],
    [{ name: 'Qualif 1', session_type: 'qualifying' }, 'q1.json', null],
    [{ name: 'Course Red Bull', session_type: 'race' }, '', null],
    [{ name: 'Qualif Bleu-Blanc', session_type: 'qualifying' }, '', 1],
  ];
  for (const [race, file, rider] of names) assert.equal(colourGroupRider(race, file), rider, race.name);

  const blue = makeNationalSession({ kind: 'qualifying', seed: 4, minutes: 10, count: 4 });
  const red = makeNationalSession({ kind: 'qualifying', seed: 5, minutes: 10, count: 4 });
  blue.race.name = 'Qualif Bleu';
  red.race.name = 'Qualif Rouge';
  for (const session of [blue, red]) {
    for (const bike of session.bikes) bike.drivers = ['A. Un', 'B. Deux', 'C. Trois'];
    session.cols.di = session.cols.di.map((di, row) => (row % 2 ? null : 2));
  }
  delete red.cols.di;
  const files = [blue, red].map((document, i) => ({ name: `q${i + 1}.json`, document: checkSessionFile(document).document }));
  const { cols } = mergeShown(files);
  const count = blue.cols.n.length;
  assert.deepEqual(cols.di.slice(0, count), blue.cols.di.map((di) => di ?? 1), 'a known index stays');
  assert.ok(cols.di.slice(count).every((di) => di === 3));
  assert.equal(cols.di.length, cols.n.length);
});

test('an export carries the race log, notes, fuel notes and pit events and loads back the same', () => {
  const session = race();
  const { data } = loadRaceData(session);
  const members = {
    raceLog: [{ t: 300, text: '<img src=x onerror=alert(1)> Pluie au virage 1', kind: 'note' }],
    notes: { '7:1': 'Relais solide' },
    fuelNotes: { '30:stop:1': 18.5 },
    pitEvents: [{ n: '30', lap: 3, count: 1, kind: 'counter' }],
  };
  const { view } = data.apply({ ...members, race: { flag: 'RED' } });
  const text = JSON.stringify(exportDocument(view.snapshot, new Date('2026-04-12T12:30:00Z')));
  const back = checkSessionFile(JSON.parse(text)).document;
  const reloaded = loadRaceData(back).view;
  for (const key of Object.keys(members)) assert.deepEqual(reloaded.snapshot[key], members[key], key);
  assert.deepEqual(reloaded.snapshot.flagHistory, view.snapshot.flagHistory);
  assert.equal(back.savedAt, '2026-04-12T12:30:00.000Z');
  for (const entry of view.entries) {
    assert.deepEqual(historyOf(reloaded, reloaded.byKey[entry.key]), historyOf(view, entry), `bike ${entry.key}`);
  }
  // Before any lap: the header alone exports and reloads.
  const empty = exportDocument(loadRaceData({ race: { name: 'Course', flag: 'RED' }, bikes: [], cols: {} }).view.snapshot);
  assert.equal(checkSessionFile(JSON.parse(JSON.stringify(empty))).document.race.flag, 'RED');
});

test('session file names: event, session and date, slugified, at most 120 bytes, checked as the program checks them', () => {
  const when = new Date(2026, 3, 12, 14, 5);
  const cases = [
    [{ event_name: 'Suzuka 8 Hours', name: 'Race' }, 'Suzuka_8_Hours_Race_2026-04-12_14h05.json'],
    [{ event_name: 'Coupe de France Promosport — Magny-Cours', name: 'Qualif 2 (Éco)' }, 'Coupe_de_France_Promosport_Magny-Cours_Qualif_2_Eco_2026-04-12_14h05.json'],
    [{ event_name: '../../etc/passwd', session_type: 'race' }, 'etc_passwd_race_2026-04-12_14h05.json'],
    [{ event_name: '..' }, 'seance_2026-04-12_14h05.json'],
    [{}, 'seance_2026-04-12_14h05.json'],
    [{ event_name: '日本 ß', name: 'Ünïcödé' }, 'Unicode_2026-04-12_14h05.json'],
  ];
  for (const [header, name] of cases) {
    assert.equal(sessionFileName(header, when), name);
    assert.ok(isValidSessionName(name), name);
  }
  const long = sessionFileName({ event_name: 'É'.repeat(300), name: 'Séance'.repeat(40) }, when);
  assert.ok(long.length <= 120 && isValidSessionName(long) && long.endsWith('_2026-04-12_14h05.json'), long);
  assert.notEqual(sessionFileName({ event_name: 'X', name: 'Race 1' }, when), sessionFileName({ event_name: 'X', name: 'Race 2' }, when));
  // The program's own rule, on the edge cases it refuses and accepts.
  const rule = [['a.json', true], ['.json', false], ['-.json', true], ['a..json', false], ['a.JSON', false], ['a.json.txt', false],
    ['a b.json', false], ['é.json', false], [`${'a'.repeat(115)}.json`, true], [`${'a'.repeat(116)}.json`, false], ['a.b.json', true]];
  for (const [name, valid] of rule) assert.equal(isValidSessionName(name), valid, name);
  assert.equal(slugify('Équipe « Rouge »/Nº 7'), 'Equipe_Rouge_N_7');
});

test('CSV in: ";" or "," separators, decimal commas, a byte-order mark, times m:ss.mmm; malformed tables are refused', () => {
  const semicolon = '\uFEFFN°;Tour;Temps;S1;Équipe;Pilote\n7;1;2:20,500;35,1;Team Sept;DUPONT Jean\n7;2;139,9;34,9;Team Sept;MARTIN Paul\n30;1;141.2;;Trente;DURAND Luc\n';
  const comma = 'n,lap,t,i1,team\n7,1,140.5,35.1,Team Sept\n7,2,139.9,34.9,Team Sept\n30,1,141.2,,Trente\n';
  for (const text of [semicolon, comma]) {
    const { document, error } = parseCsvSession(text, 'essais.csv', Papa);
    assert.equal(error, undefined);
    assert.deepEqual(document.cols.n, ['7', '7', '30']);
    assert.deepEqual(document.cols.t, [140.5, 139.9, 141.2]);
    assert.deepEqual(document.cols.i1, [35.1, 34.9, null]);
    assert.equal(document.race.name, 'essais');
    assert.equal(document.bikes.find((bike) => bike.number === '7').team, 'Team Sept');
  }
  assert.deepEqual(parseCsvSession(semicolon, 'x.csv', Papa).document.cols.di, [1, 2, 1]);
  const refused = [
    ['n;lap;t\n7;1;140\n7;2\n', /ligne 3 a 2 colonnes au lieu de 3/],
    ['n;lap;t\n7;1;abc\n', /« abc » n'est pas un temps/],
    ['n;lap;t\n7;1,5;140\n', /n'est pas un nombre/],
    ['numero;temps\n7;140\n', /colonnes manquantes \(lap\)/],
    ['n;lap;t\n', /aucun passage/],
    ['', /vide/],
  ];
  for (const [text, message] of refused) assert.match(parseCsvSession(text, 'x.csv', Papa).error ?? '', message, text);
});

test('a CSV race, its passings bike by bike, stands in the classification: by laps, then the earlier last crossing', () => {
  const race = makeNationalSession({ kind: 'race', seed: 6, minutes: 12, count: 8 });
  // As a spreadsheet lists them: bike after bike in the order of their numbers, no position.
  const rows = Array.from(race.cols.n, (n, i) => [n, race.cols.lap[i], race.cols.t[i], race.cols.race[i]])
    .sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const text = ['N°;Tour;Temps;race', ...rows.map((row) => row.map((value) => String(value).replace('.', ',')).join(';'))].join('\n');
  const { document, error } = parseCsvSession(text, 'course.csv', Papa);
  assert.equal(error, undefined);
  assert.ok(document.bikes.every((bike) => bike.pos === undefined));
  const { view } = loadRaceData(document);
  const order = race.bikes.map((bike) => String(bike.number));
  assert.notDeepEqual(order, [...order].sort((a, b) => a - b), 'the file order is not the classification');
  assert.deepEqual(rankBikes(view).map((row) => row.bike.number), order);
  const tower = towerRows(view, { selection: { bikes: [], reference: null, pinned: [] }, filters: NEUTRAL_FILTERS, threshold: 10, now: null, lastPassing: null });
  assert.deepEqual(tower.rows.map((row) => row.number), order);
  assert.equal(tower.rows[0].gap, '-');
});

test('CSV out: text cells a spreadsheet would run are neutralised, numbers stay numbers', () => {
  assert.deepEqual(['=1+1', '+cmd|x', '-2+3', '@SUM(A1)', '-12.5', '+96.2', 'Team', ''].map(neutraliseCell),
    ["'=1+1", "'+cmd|x", "'-2+3", "'@SUM(A1)", '-12.5', '+96.2', 'Team', '']);
  const text = toCsv([['N°', 'Équipe', 'Écart'], [7, '=HYPERLINK("http://x")', -12.5], [30, 'A;B', null]]);
  assert.equal(text, '\uFEFFN°;Équipe;Écart\r\n7;"\'=HYPERLINK(""http://x"")";-12,5\r\n30;"A;B";\r\n');
  const back = parseCsvSession(toCsv([['n', 'lap', 't'], [7, 1, 140.25], [7, 2, -1]]), 'x.csv', Papa).document;
  assert.deepEqual(back.cols.t, [140.25, -1]);
});
