// The championship points widget in the real page: nothing before "Enregistrer", a PDF
// read into the review table where each team gets one bike, the projection once saved
// (the 8 h mark passed in a 24-hour race), a PDF without rows keeping the standings, and
// a team name that looks like markup or a prototype's name staying a name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { makeRace } from '../../../tools/race_fixtures/index.mjs';
import { createReplayCursor, prepareReplay } from '../../../frontend/src/logic/replay.js';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard();
const PDF_TEXT = fs.readFileSync(new URL('../../native/commands/data/pdf/standings_categories.txt', import.meta.url), 'utf8')
  // One more team of the EWC table, named as no team should be.
  .replace('6 90 Böhm & Fils Racing', '6 99 __proto__ <b>X</b> A. Lefèvre / N. Brûlé Ducati V4 R Superstock 129\n\n7 90 Böhm & Fils Racing');
const RACE = makeRace({ hours: 24, count: 12, seed: 7, classes: { EWC: 8, SST: 4 } });
const AT_NINE_HOURS = createReplayCursor(prepareReplay(RACE).replay).seek(9 * 3600);

// The standings PDF's text as the native command answers it.
async function answerPdf(page, text) {
  await page.evaluate((answer) => {
    const invoke = window.__QV_NATIVE__.invoke;
    window.__QV_NATIVE__.invoke = (name, args) => (name === 'import_champ_pdf' ? Promise.resolve(answer) : invoke(name, args));
  }, text);
}

test('import, review and save the standings; the projection follows the race', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await page.evaluate((document) => window.__fixture.loadSession(document), AT_NINE_HOURS);
  await page.evaluate(() => window.__fixture.mountChampPoints('cpTest'));
  await page.click('#cpTest .cp-prompt');
  await page.waitForSelector('#champImportModal.open');
  await answerPdf(page, PDF_TEXT);
  await page.click('#champImportModal button:has-text("Importer un PDF…")');
  await page.waitForSelector('#champImportModal .cp-review');
  const teams = await page.$$eval('#champImportModal .cp-review tbody tr td:nth-child(2)', (cells) => cells.map((cell) => cell.textContent));
  assert.deepEqual(teams, ['Pôle Mécanique Nîmes', 'Böhm & Fils Racing', 'Böhm & Fils Racing', 'Écurie Saint-Étienne',
    'Équipe Rhône-Alpes Endurance', '__proto__ <b>X</b>', 'Böhm & Fils Racing']);
  // Bikes 1 and 7 to the first team, then 7 to the second: one bike per team.
  const pick = (row, number) => page.selectOption(`#champImportModal .cp-review tbody tr:nth-child(${row}) select`, number);
  await pick(1, '1');
  await pick(6, '2');
  await pick(2, '1');
  assert.equal(await page.inputValue('#champImportModal .cp-review tbody tr:nth-child(1) select'), '', 'bike 1 left the first team');
  assert.equal(await page.isVisible('#cpTest .cp-prompt'), true, 'nothing kept before "Enregistrer"');
  await page.fill('#champImportModal .cp-grid >> nth=0', '2');
  await page.click('#champImportModal button:has-text("Enregistrer")');
  await page.waitForSelector('#cpTest .cp-table');

  assert.match(await page.textContent('#cpTest .cp-banner'), /Intermédiaires :8 h ✓16 h ⏳acquis/);
  const rows = await page.$$eval('#cpTest .cp-table tbody tr', (list) => list.map((row) => [...row.cells].map((cell) => cell.textContent)));
  const byTeam = new Map(rows.map((row) => [row[1], row]));
  const proto = byTeam.get('2 __proto__ <b>X</b>');
  assert.ok(proto, 'the team name is text, with its bike');
  assert.equal(proto[2], '129');
  assert.match(proto[3], /^\+\d+$|^—$/);
  assert.ok(Number(proto[5]) > 129, 'its race points count');
  assert.equal(byTeam.get('1 Böhm & Fils Racing')[2], '149');
  assert.equal(rows.length, 7 + 6, 'the EWC bikes that no team maps to have rows of their own');
  assert.equal(await page.evaluate(() => Object.prototype.X ?? null), null);
  assert.deepEqual(await page.evaluate(() => window.__fixture.setting('champMapping')), [['EWC|bohm fils racing|77', '1'], ['EWC|proto b x b|99', '2']]);

  // A PDF that reads but has no row of the category: the standings stay, and the window says so.
  await page.click('#cpTest .cp-import');
  await page.click('#champImportModal .cp-cat:has-text("Production")');
  await answerPdf(page, PDF_TEXT);
  await page.click('#champImportModal button:has-text("Importer un PDF…")');
  await page.waitForFunction(() => /conservé/.test(document.querySelector('#champImportModal .cp-message').textContent));
  assert.match(await page.textContent('#champImportModal .cp-message'), /^Aucune ligne de classement Production lue dans ce PDF : le classement précédent est conservé\.$/);
  await page.click('#champImportModal button:has-text("Annuler")');
  assert.equal(await page.$$eval('#cpTest .cp-table tbody tr', (list) => list.length), 13);
  await opened.screenshot('champ-points-widget');
  assert.deepEqual(await opened.finish(), []);
});
