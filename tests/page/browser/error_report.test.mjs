// "Signaler un problème" and "Mon équipe" on the application page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const KEY = 'ewc-key-5b1d0e44-secret';
const ANSWERS = {
  app_version: { value: '4.1.0' },
  startup_warnings: { value: [] },
  load_replay_backup: { value: '' },
  load_stock: { value: '' },
  'plugin:shell|open': { value: null },
};

const suite = useDashboard({ permissions: ['clipboard-read', 'clipboard-write'] });

async function freshPage() {
  const opened = await openPage(suite.browser, suite.site.url, { answers: ANSWERS });
  await opened.page.evaluate((key) => {
    localStorage.clear();
    localStorage.setItem('qv.apiKey', JSON.stringify(key));
  }, KEY);
  await opened.page.reload();
  return opened;
}

const toastTitles = (page) => page.evaluate(() => [...document.querySelectorAll('#toastStack .toast-title')].map((title) => title.textContent));
const clearToasts = (page) => page.evaluate(() => document.getElementById('toastStack').replaceChildren());

test('the report holds the buffered problems and no secret; copy and mail carry it, the mail link within its limit', async () => {
  const opened = await freshPage();
  const { page } = opened;
  assert.equal(await page.evaluate(() => document.getElementById('errDot').hidden), true);
  // A binding nobody registers, as a page of an older edition could carry.
  await page.evaluate(() => {
    const stray = document.createElement('button');
    stray.setAttribute('data-act', 'notAnAction');
    document.body.append(stray);
    stray.click();
    stray.remove();
  });
  await page.evaluate((key) => __fixture.report(`Requête refusée pour https://api.example/events?key=${encodeURIComponent(key)} (${key})`), KEY);
  assert.equal(await page.evaluate(() => document.getElementById('errDot').hidden), false, 'a problem shows the red dot');

  await page.evaluate(() => document.getElementById('errReportBtn').click());
  await page.waitForSelector('#errModal.open');
  const report = await page.inputValue('#errReportText');
  assert.match(report, /^Qiro Vantor v4\.1\.0 — rapport de problème/);
  assert.match(report, /\[action\] Action inconnue : notAnAction/);
  assert.match(report, /\[fixture\] Requête refusée pour https:\/\/api\.example\/events\?key=•••• \(••••\)/);
  assert.ok(!report.includes(KEY) && !report.includes(KEY.slice(0, 12)), 'no trace of the key');
  assert.equal(await page.evaluate(() => document.getElementById('errDot').hidden), true);
  await opened.screenshot('error-report');

  await page.click('[data-act="copyErrReport"]');
  await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast').length > 0);
  assert.deepEqual(await toastTitles(page), ['Rapport copié']);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), report);
  await clearToasts(page);

  // A short report goes whole into the mail.
  await page.click('[data-act="sendErrReport"]');
  await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'plugin:shell|open'));
  const sent = (await opened.calls()).filter((call) => call.name === 'plugin:shell|open');
  assert.equal(sent.length, 1);
  const mail = new URL(sent[0].args.path);
  assert.equal(`${mail.protocol}${mail.pathname}`, 'mailto:support@vantor.marlune.example');
  assert.equal(mail.searchParams.get('body'), report);
  assert.ok(!sent[0].args.path.includes(KEY));
  assert.deepEqual(await opened.finish(), []);
});

test('a long report: the mail link is cut within 1,800 characters and the whole report is copied; a refused copy is said', async () => {
  const opened = await freshPage();
  const { page } = opened;
  await page.evaluate(() => {
    for (let i = 0; i < 60; i += 1) __fixture.report(`Problème n° ${i} : réponse inattendue du chronométrage pour la moto #${i}`);
    document.getElementById('errReportBtn').click();
  });
  const report = await page.inputValue('#errReportText');
  assert.ok(encodeURIComponent(report).length > 5000);
  await page.click('[data-act="sendErrReport"]');
  await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'plugin:shell|open'));
  let link = (await opened.calls()).filter((call) => call.name === 'plugin:shell|open').at(-1).args.path;
  assert.ok(link.split('&body=')[1].length <= 1800, `${link.split('&body=')[1].length} characters`);
  assert.match(new URL(link).searchParams.get('body'), /\n\[…\] Rapport tronqué : le texte complet est dans le presse-papiers, colle-le ici\.$/);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), report);

  // The system refuses the clipboard: the mail says where the rest is, and so does a toast.
  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('refusé', 'NotAllowedError'));
  });
  await page.click('[data-act="sendErrReport"]');
  await page.waitForFunction(() => window.__qvFake.calls.filter((call) => call.name === 'plugin:shell|open').length === 2);
  link = (await opened.calls()).filter((call) => call.name === 'plugin:shell|open').at(-1).args.path;
  assert.match(new URL(link).searchParams.get('body'), /Rapport tronqué : copie le texte complet depuis « Signaler un problème » dans Qiro Vantor\.$/);
  assert.ok((await toastTitles(page)).includes('Copie refusée'));
  await clearToasts(page);
  await page.click('[data-act="copyErrReport"]');
  await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast').length > 0);
  assert.deepEqual(await toastTitles(page), ['Copie refusée']);
  const selected = await page.evaluate(() => {
    const field = document.getElementById('errReportText');
    return field.selectionEnd - field.selectionStart === field.value.length;
  });
  assert.equal(selected, true, 'the text is selected for Ctrl+C');
  assert.deepEqual(await opened.finish(), []);
});

const BIKES = [
  { number: 7, team: 'Yoshimura SERT', drivers: [{ name: 'Gregg Black' }, { name: 'Dan Linfoot' }] },
  { number: 1, team: 'YART Yamaha', drivers: ['Niccolò Canepa'] },
  { number: 37, team: 'BMW Motorrad', drivers: [{ firstName: 'Markus', lastName: 'Reiterberger' }] },
  { number: 96, team: '<img src=x onerror=alert(1)>', drivers: [] },
];

test('Mon équipe: the search narrows the list without losing ticks, Aucune clears, Appliquer keeps and selects them', async () => {
  const opened = await freshPage();
  const { page } = opened;
  const shown = () => page.evaluate(() => [...document.querySelectorAll('#mtList .mt-row')].map((row) => ({
    number: row.querySelector('.mt-num').textContent, ticked: row.querySelector('input').checked,
  })));
  await page.evaluate(() => document.getElementById('myTeamBtn').click());
  assert.equal(await page.textContent('#mtList'), 'Aucune séance chargée : charge une séance pour choisir tes motos.');
  await page.keyboard.press('Escape');
  await page.evaluate((bikes) => __fixture.loadSession({ race: { name: 'Suzuka 8 Hours' }, bikes }), BIKES);

  await page.evaluate(() => document.getElementById('myTeamBtn').click());
  assert.equal((await shown()).length, 4);
  assert.equal(await page.textContent('#mtList .mt-row:last-child .mt-team'), '<img src=x onerror=alert(1)>');
  await page.check('#mtList input[data-bike="37"]');
  await page.fill('#mtSearch', 'linf');
  assert.deepEqual(await shown(), [{ number: '#7', ticked: false }]);
  await page.check('#mtList input[data-bike="7"]');
  await page.fill('#mtSearch', '');
  assert.deepEqual((await shown()).filter((row) => row.ticked).map((row) => row.number), ['#7', '#37']);
  await page.click('[data-act="clearMyTeam"]');
  assert.deepEqual((await shown()).filter((row) => row.ticked), []);
  await page.check('#mtList input[data-bike="1"]');
  await page.check('#mtList input[data-bike="7"]');
  await opened.screenshot('my-team');
  await page.click('[data-act="applyMyTeam"]');
  assert.deepEqual(await page.evaluate(() => [__fixture.setting('myTeam'), __fixture.selection().bikes]), [['1', '7'], ['1', '7']]);

  // Annuler leaves the team as it was.
  await page.evaluate(() => document.getElementById('myTeamBtn').click());
  await page.uncheck('#mtList input[data-bike="1"]');
  await page.click('[data-act="closeMyTeam"]');
  await page.reload();
  assert.deepEqual(await page.evaluate(() => __fixture.setting('myTeam')), ['1', '7']);
  assert.deepEqual(await opened.finish(), []);
});
