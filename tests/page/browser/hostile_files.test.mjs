// Hostile files through the page's own wiring of each entry: the file input (JSON, CSV,
// several files), "snapshot.json" behind the Live button, the archive import, the
// configuration import, and the replay and live backups the program hands over at
// start. Each is refused with its toast or loaded; the page raises no error, no
// prototype changes, the tower goes on drawing and a refusal leaves the session shown.
// The pure checks of the same cases: tests/page/logic/hostile_files.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeNationalSession } from '../../../tools/race_fixtures/index.mjs';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard();
const fixture = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);
const file = (name, text) => ({ name, mimeType: name.endsWith('.csv') ? 'text/csv' : 'application/json', buffer: Buffer.from(text) });
const session = (seed, change = () => {}) => {
  const value = makeNationalSession({ kind: 'race', seed, minutes: 8, count: 5 });
  change(value);
  return value;
};
// A session written out with changes made in its text: "__proto__" stays a member, as in a file.
const written = (value, ...replacements) => replacements.reduce((text, [from, to]) => text.replace(from, to), JSON.stringify(value));

// What must hold after every case, in the page: no prototype reached, the tower drawn.
// The tower draws at the page's next frame after a load, which a loaded machine delays:
// its rows are awaited (a page that never draws them fails below).
async function pageIsSound(page, what) {
  await page.waitForFunction(() => document.querySelectorAll('#towerBody tr').length > 0, null, { timeout: 10000 }).catch(() => {});
  const state = await page.evaluate(() => ({
    element: [][0], member: ({}).polluted, text: String({}), own: Object.getOwnPropertyNames(Object.prototype.toString).join(','),
    rows: document.querySelectorAll('#towerBody tr').length,
  }));
  assert.deepEqual({ ...state, rows: state.rows > 0 }, { element: undefined, member: undefined, text: '[object Object]', own: 'length,name', rows: true }, what);
}

// Clears the toasts, runs `act`, and gives the toasts it brought.
async function toastsOf(page, act) {
  await page.evaluate(() => document.getElementById('toastStack').replaceChildren());
  const loads = await fixture(page, 'session');
  await act();
  await page.waitForFunction((before) => document.querySelectorAll('#toastStack .toast').length > 0 || window.__fixture.session() !== before, loads);
  await page.waitForTimeout(100);
  return page.$$eval('#toastStack .toast', (list) => list.map((toast) => toast.textContent));
}

test('hostile session files, CSV, snapshot.json, archive and configuration: refused with their text or loaded, the page unharmed', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true, answers: { load_replay_backup: { value: '' } } });
  const { page } = opened;
  // The program's answers for this test, changed case by case.
  await page.evaluate(() => {
    window.__answers = { load_archive: '', save_archive: true };
    const invoke = window.__QV_NATIVE__.invoke;
    window.__QV_NATIVE__.invoke = (name, args) => {
      if (!(name in window.__answers)) return invoke(name, args);
      window.__qvFake.calls.push({ name, args });
      return Promise.resolve(JSON.parse(JSON.stringify(window.__answers[name])));
    };
  });
  const base = session(1);
  await page.setInputFiles('#fileInput', file('base.json', JSON.stringify(base)));
  await page.waitForFunction(() => window.__fixture.feed() === 'file');
  await pageIsSound(page, 'the first session');

  // [what, files, expected toast (or null: loaded, no toast), passings loaded (or null: as before)]
  // Two sessions of one event (stacked as Q1 and Q2 are), with a column of an inherited name.
  const withColumn = (seed, name) => written(session(seed), ['"cols":{', `"cols":{"${name}":${JSON.stringify(session(seed).cols.i1)},`]);
  const count = (seed) => session(seed).cols.n.length;
  const cases = [
    ['a "__proto__" column', [file('proto.json', '{"cols":{"n":["1","1"],"lap":[1,1],"__proto__":[null,"X"]}}')], null, 1],
    ['two files with columns named toString and valueOf, stacked', [file('q1.json', withColumn(2, 'toString')), file('q2.json', withColumn(12, 'valueOf'))], /2 séances chargées/, count(2) + count(12)],
    ['a finished race with a flag history that is an object', [file('flags.json', JSON.stringify(session(3, (s) => {
      Object.assign(s.race, { flag: 'STOP', remaining: '00:00:00' });
      s.flagHistory = {};
    })))], null, count(3)],
    ['a sector time that is an object', [file('i4.json', written(session(4), [/"i4":\[[^,\]]*/, '"i4":[{"toString":null}']))], /temps non numérique dans la colonne i4/, null],
    ['a team that is an object', [file('team.json', written(session(5), ['"team":', '"team":{"toString":1},"x":']))], null, count(5)],
    ['notes nested 200 deep', [file('deep.json', written(session(6), ['"source":', `"notes":${'['.repeat(200)}${']'.repeat(200)},"source":`]))], /plus de 127 niveaux/, null],
    ['a CSV of separators only', [file('vide.csv', ';;;\n;;;\n')], /aucune ligne ne nomme les colonnes/, null],
    ['a CSV with a lap no race reaches', [file('tours.csv', 'N°;Tour;Temps\n7;1;140,2\n7;999999999999999999999;141\n')], /hors limites/, null],
  ];
  for (const [what, files, toast, passings] of cases) {
    const before = await fixture(page, 'race');
    const beforeCount = await fixture(page, 'passings');
    const shown = await toastsOf(page, () => page.setInputFiles('#fileInput', files));
    if (toast) assert.match(shown.join(' '), toast, what);
    else assert.deepEqual(shown, [], what);
    if (passings === null) {
      assert.deepEqual([await fixture(page, 'race'), await fixture(page, 'passings')], [before, beforeCount], `${what}: the session shown stays`);
    } else {
      await page.waitForFunction((n) => window.__fixture.passings() === n, passings).catch(async (error) => {
        throw new Error(`${what}: ${await fixture(page, 'passings')} passings, not ${passings} (${error.message})`);
      });
    }
    if (passings !== 1) await pageIsSound(page, what);
  }
  await opened.screenshot('hostile-files-tower');

  // "snapshot.json" behind the Live button (no event session chosen): the checks of a file.
  await page.setInputFiles('#fileInput', file('base.json', JSON.stringify(base)));
  await page.waitForFunction((n) => window.__fixture.passings() === n, base.cols.n.length);
  // [the file's text, the refusal's toast (or null: loaded), the passings then shown]
  const snapshots = [
    ['{"cols":{"n":["1","1"],"lap":[1,1],"__proto__":[null,"X"]}}', null, 1],
    [written(session(7), [/"i4":\[[^,\]]*/, '"i4":[{"toString":null}']), /snapshot\.json : Séance illisible : temps non numérique dans la colonne i4/],
    [JSON.stringify(session(8, (s) => { Object.assign(s.race, { flag: 'STOP', remaining: '00:00:00' }); s.flagHistory = {}; })), null, count(8)],
  ];
  for (const [text, toast, passings] of snapshots) {
    await page.evaluate((answer) => { window.__answers.read_snapshot = JSON.parse(answer); }, text);
    const before = await fixture(page, 'passings');
    const shown = await toastsOf(page, () => page.click('#liveBtn'));
    if (toast) {
      assert.match(shown.join(' '), toast);
      assert.equal(await fixture(page, 'passings'), before, 'the session shown stays');
    } else {
      assert.deepEqual(shown, []);
      await page.waitForFunction((n) => window.__fixture.passings() === n, passings);
    }
    await page.setInputFiles('#fileInput', file('base.json', JSON.stringify(base)));
    await page.waitForFunction((n) => window.__fixture.passings() === n, base.cols.n.length);
    await pageIsSound(page, 'after snapshot.json');
  }

  // The archive import (the program's dialog answers the parsed file).
  await page.evaluate(() => document.getElementById('archivesBtn').click());
  await page.waitForSelector('#archivesModal.open #archivesWrap');
  const importButton = page.locator('#archivesModal .opts button').nth(2);
  for (const [value, toast] of [
    [{ format: 'qiro-vantor-archive', version: JSON.parse('{"toString":1}'), races: [] }, /Archive d’une version inconnue\.|Archive d'une version inconnue\./],
    [{ format: 'qiro-vantor-archive', version: 1, races: [{ key: 'k', event: JSON.parse('{"toString":1}'), teams: [null, { team: { toString: 1 } }] }] }, /Archive importée/],
  ]) {
    await page.evaluate((answer) => { window.__answers.open_json_file = answer; }, value);
    const shown = await toastsOf(page, () => importButton.click());
    assert.match(shown.join(' '), toast);
  }
  await page.keyboard.press('Escape');

  // The configuration import: a refusal changes no setting; values that are objects are ignored.
  const settings = () => page.evaluate(() => ['theme', 'lang', 'myTeam', 'fuelTarget'].map((key) => window.__fixture.setting(key)));
  const kept = await settings();
  for (const [text, toast] of [
    ['{"format":"qiro-vantor-settings","version":{"toString":1},"settings":{"theme":"light"}}', /pas une configuration/],
    [`${'['.repeat(300)}${']'.repeat(300)}`, /pas une configuration/],
    ['{"format":"qiro-vantor-settings","version":1,"settings":{"theme":{"toString":1},"lang":{"valueOf":1},"__proto__":{"polluted":1},"myTeam":[{"toString":1}]}}', /importée|0 réglage/],
  ]) {
    const shown = await toastsOf(page, () => page.setInputFiles('#configImportFile', file('config.json', text)));
    assert.match(shown.join(' '), toast, text.slice(0, 60));
    assert.deepEqual(await settings(), kept);
  }
  await pageIsSound(page, 'after the imports');
  assert.deepEqual(await opened.finish(), []);
});

test('a replay backup and a live backup naming themselves with objects are refused at start, and the live backup is written again', async () => {
  const liveBackup = '{"format":"qiro-vantor-live-backup","version":1,"session":{"source":{"toString":1},"event":"E1","session":"S1"},"notes":{"stop":{"1":{"2":"Pneus"}}}}';
  const opened = await openPage(suite.browser, suite.site.url, {
    freshStorage: true,
    answers: {
      load_replay_backup: { value: '{"format":"qiro-vantor-replay","version":{"toString":1},"speed":60,"position":0}' },
      load_live_backup: { value: liveBackup },
      save_live_backup: { value: true },
    },
  });
  const { page } = opened;
  await page.waitForFunction(() => window.__fixture.problems().some((text) => text.includes('replay')));
  assert.ok((await fixture(page, 'problems')).some((text) => /Sauvegarde du replay illisible.*version inconnue/.test(text)));
  assert.equal(await page.isVisible('#welResumeBtn'), false, 'nothing to resume');

  // A live session shown, then a note typed: the backup is read (and refused), and written anew.
  const live = session(9);
  await page.evaluate((value) => window.__fixture.live.load(value), live);
  await page.evaluate(() => window.__fixture.live.apply({ notes: { stop: { 1: { 3: 'Plaquettes' } } } }));
  await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'save_live_backup'));
  const save = (await opened.calls()).find((call) => call.name === 'save_live_backup');
  const document = JSON.parse(save.args.content);
  assert.deepEqual([document.format, document.version, document.notes], ['qiro-vantor-live-backup', 1, { stop: { 1: { 3: 'Plaquettes' } } }]);
  assert.ok(Object.values(document.session).every((part) => typeof part === 'string'), JSON.stringify(document.session));
  assert.ok((await fixture(page, 'problems')).some((text) => /Sauvegarde du direct refusée : séance de la sauvegarde illisible/.test(text)));
  await pageIsSound(page, 'the live session');
  assert.deepEqual(await opened.finish(), []);
});
