// Session files in the real page: loading through the file input (JSON and CSV, several
// at once, all or nothing), the export and the capture answered by the program, and
// shared files shown as text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeNationalSession } from '../../../tools/race_fixtures/index.mjs';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard();
const fixture = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);
const json = (name, value) => ({ name, mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(value)) });
const toasts = (page) => page.$$eval('#toastStack .toast', (list) => list.map((toast) => toast.textContent));

function qualifying(seed, name) {
  const session = makeNationalSession({ kind: 'qualifying', seed, minutes: 12, count: 6 });
  session.race.name = name;
  session.race.event_name = '<img src=x onerror="window.__owned=1">Magny-Cours';
  return session;
}

test('several files load all or nothing; the session shown merges Q1 and Q2; names stay text', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  const q1 = qualifying(1, 'Qualif 1');
  const q2 = qualifying(2, 'Qualif 2');
  await page.setInputFiles('#fileInput', [json('q1.json', q1), json('q2.json', q2)]);
  await page.waitForFunction(() => window.__fixture.feed() === 'file');
  assert.equal(await fixture(page, 'passings'), q1.cols.n.length + q2.cols.n.length, 'every lap of both');
  assert.equal(await page.evaluate(() => document.body.classList.contains('wel-home')), false);
  assert.match(await page.textContent('#snapBadge'), /Instantané/);

  // A CSV with a short row beside a good file: nothing of either is kept.
  const before = await fixture(page, 'race');
  await page.setInputFiles('#fileInput', [json('q3.json', qualifying(3, 'Qualif 3')),
    { name: 'tours.csv', mimeType: 'text/csv', buffer: Buffer.from('n;lap;t\n7;1;140,2\n7;2\n') }]);
  await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast').length > 0);
  assert.match((await toasts(page)).join(' '), /tours\.csv : CSV refusé : la ligne 3 a 2 colonnes au lieu de 3/);
  assert.deepEqual(await fixture(page, 'race'), before);

  // The loaded sessions are offered by the replay dialog, their names as text.
  await page.evaluate(() => document.getElementById('replayMenuBtn').click());
  const labels = await page.$$eval('#rmFile option', (options) => options.map((option) => option.textContent));
  assert.ok(labels.some((label) => label.includes('<img src=x')), labels.join(' | '));
  assert.equal(await page.evaluate(() => document.querySelector('#replayModal img') === null && window.__owned === undefined), true);
  assert.deepEqual(await opened.finish(), []);
});

test('the open-file choice names the session it holds, as text, and shows it on "Afficher la séance"', async () => {
  const q1 = qualifying(1, 'Qualif 1');
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true, answers: { open_json_files: { value: [q1] } } });
  const { page } = opened;
  await page.click('.wel-station[data-act="openFileChooser"]');
  await page.waitForSelector('#openFileModal.open');
  // The native dialog hands over the contents only, so the session names the file.
  assert.deepEqual(await page.$$eval('#ofFiles li', (items) => items.map((item) => item.textContent)),
    ['<img src=x onerror="window.__owned=1">Magny-Cours — Qualif 1']);
  assert.equal(await page.evaluate(() => document.querySelector('#openFileModal img') === null && window.__owned === undefined), true);
  await opened.screenshot('open-file-choice');
  await page.click('#openFileModal [data-act="fileChooserLoad"]');
  await page.waitForFunction(() => window.__fixture.feed() === 'file');
  assert.deepEqual(await opened.finish(), []);
});

test('export and capture say they are saved only once the program answered; "Annulé" is silent', async () => {
  const opened = await openPage(suite.browser, suite.site.url, {
    freshStorage: true,
    answers: { save_json_file: { error: 'Annulé' }, capture_window: { value: true } },
  });
  const { page } = opened;
  const session = makeNationalSession({ kind: 'race', seed: 4, minutes: 8, count: 5 });
  session.raceLog = [{ t: 120, text: 'Drapeau jaune S2' }];
  session.fuelNotes = { '7:1': 12 };
  session.pitEvents = [{ n: String(session.bikes[0].number), lap: 2, count: 1, kind: 'counter' }];
  await fixture(page, 'loadSession', session);
  await page.click('#exportBtn');
  await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'save_json_file'));
  assert.deepEqual(await toasts(page), [], 'a cancelled save says nothing');

  await page.evaluate(() => {
    const invoke = window.__QV_NATIVE__.invoke;
    let answer;
    window.__asked = 0;
    window.__release = () => answer(true);
    window.__QV_NATIVE__.invoke = (name, args) => {
      if (name !== 'save_json_file') return invoke(name, args);
      window.__asked += 1;
      return new Promise((resolve) => { answer = resolve; });
    };
  });
  await page.click('#exportBtn');
  await page.click('#exportBtn');
  assert.equal(await page.evaluate(() => window.__asked), 1, 'one dialog while one is open');
  assert.deepEqual(await toasts(page), [], 'nothing said before the answer');
  await page.evaluate(() => window.__release());
  await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast').length === 1);
  assert.match((await toasts(page))[0], /Séance exportée.*_\d{4}-\d\d-\d\d_\d\dh\d\d\.json/);
  const saves = (await opened.calls()).filter((call) => call.name === 'save_json_file');
  const { content, defaultName } = saves[0].args;
  const exported = JSON.parse(content);
  assert.deepEqual([exported.raceLog, exported.fuelNotes, exported.pitEvents], [session.raceLog, session.fuelNotes, session.pitEvents]);
  assert.match(defaultName, /^Superbike_manche_3_Course_\d{4}-\d\d-\d\d_\d\dh\d\d\.json$/);

  assert.equal(await page.isVisible('#captureBtn'), false, 'the capture entry waits in the closed menu');
  assert.equal(await page.evaluate(() => document.getElementById('captureBtn').hidden), false, 'shown inside the program');
  await page.evaluate(() => document.getElementById('captureBtn').click());
  await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast').length === 2);
  const capture = (await toasts(page))[1];
  assert.match(capture, /Capture enregistrée/);
  assert.doesNotMatch(capture, /\.png|\//, 'no path shown');
  assert.deepEqual(await opened.finish(), []);
});

test('the race archive: archived from the ⋯ menu once the program answered, two years compared as text; a damaged archive is never written over', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await page.evaluate(() => {
    window.__archive = { text: '', saves: 0, broken: false };
    window.__QV_NATIVE__.invoke = (name, args) => {
      if (name === 'load_archive') {
        return window.__archive.broken ? Promise.reject('Fichier de données illisible et aucune copie de secours valide.') : Promise.resolve(window.__archive.text);
      }
      if (name === 'save_archive') {
        window.__archive.saves += 1;
        window.__archive.text = args.content;
        return Promise.resolve(true);
      }
      return Promise.reject(`Command ${name} not found`);
    };
  });
  const year = 365 * 24 * 3600 * 1000;
  const edition = (shift) => {
    const session = makeNationalSession({ kind: 'race', seed: 6, minutes: 8, count: 5 });
    session.bikes[0].team = '<b id="owned">Équipe</b>';
    for (const bike of session.bikes) bike.lastEpochMs += shift;
    return session;
  };
  const archiveShown = async (count) => {
    await page.click('#archivesModal .opts button');
    await page.waitForFunction((n) => window.__archive.saves === n, count);
    await page.waitForFunction((n) => document.querySelectorAll('#toastStack .toast').length === n, count);
  };
  await fixture(page, 'loadSession', edition(0));
  await page.evaluate(() => document.getElementById('archivesBtn').click());
  await page.waitForSelector('#archivesModal.open #archivesWrap .view-note');
  await archiveShown(1);
  assert.match((await toasts(page))[0], /Course archivée/);
  await fixture(page, 'loadSession', edition(year));
  await archiveShown(2);
  assert.equal(JSON.parse(await page.evaluate(() => window.__archive.text)).races.length, 2);
  await page.waitForSelector('#archivesWrap table');
  const cells = await page.$$eval('#archivesWrap tbody td:first-child', (list) => list.map((cell) => cell.textContent));
  assert.ok(cells.includes('<b id="owned">Équipe</b>'), cells.join(' | '));
  assert.equal(await page.evaluate(() => document.getElementById('owned')), null);

  await page.evaluate(() => { window.__archive.broken = true; });
  await page.click('#archivesModal .opts button');
  await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast').length === 3);
  assert.match((await toasts(page))[2], /Fichier de données illisible/);
  assert.equal(await page.evaluate(() => window.__archive.saves), 2, 'nothing written over the damaged archive');
  await opened.screenshot('archives');
  assert.deepEqual(await opened.finish(), []);
});
