// The consistency to history views of the real page over the demonstration session:
// each view's planted figures and a screenshot, and the notes and fuel corrections,
// which survive an export and load, a Live stop and start, and a redraw of the table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard({ entry: path.resolve('tests/page/browser/fixtures/detail_views_fixture.js') });
const demo = JSON.parse(fs.readFileSync(path.resolve('src/lib/commands/demo_session.json'), 'utf8'));
const call = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);
const texts = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((node) => node.textContent.trim()));

// The demonstration cut at `seconds` of race time, as a live race still running.
function runningRace(seconds) {
  const keep = demo.cols.race.map((race, k) => race === null ? demo.cols.lap[k] === 0 : race <= seconds);
  const cut = (wanted) => Object.fromEntries(Object.entries(demo.cols).map(([key, column]) => [key, column.filter((_, k) => wanted(k))]));
  return {
    document: { ...demo, race: { ...demo.race, flag: 'GREEN', remaining: '04:00:00', elapsed: '04:00:00' }, cols: cut((k) => keep[k]) },
    batch: (more) => ({ cols: cut((k) => !keep[k] && demo.cols.race[k] <= seconds + more) }),
  };
}

async function show(page, id) {
  await page.click(`#viewtabs .vtab[data-v="${id}"]`);
  await call(page, 'settle');
}

test('each view draws the demonstration: its planted figures and a screenshot', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await call(page, 'loadFile', demo);

  // The whole field's fastest laps and the simulation need no selection.
  for (const id of ['topchrono', 'simulation']) {
    await show(page, id);
    assert.equal(await page.isVisible('#empty'), false, id);
  }
  await show(page, 'topchrono');
  const fastest = await page.$$eval('#topChronoWrap table tbody tr', (rows) => rows.slice(0, 2).map((row) => [...row.children].map((cell) => cell.textContent)));
  assert.deepEqual(fastest.map((cells) => [cells[1], cells[4], cells[5], cells[6]]), [['21', 'R5', '102', '2:16.034'], ['37', 'R8', '167', '2:16.097']]);
  assert.equal(await page.getAttribute('#topChronoWrap table tbody tr:first-child td:nth-child(7)', 'class'), 'vw-num bs-best');
  await opened.screenshot('view-topchrono');
  await page.click('#opts button[data-value="stints"]');
  assert.ok(await page.locator('#topChronoWrap table tbody tr').count() >= 10);
  await page.selectOption('#opts select >> nth=1', '6-12');
  await opened.screenshot('view-topchrono-stints');

  await show(page, 'regularity');
  assert.equal(await page.isVisible('#empty'), true, 'the consistency table needs bikes');
  await call(page, 'select', ['30', '73', '21', '37']);
  assert.ok(await page.locator('#regularityWrap table tbody tr').count() >= 8);
  assert.deepEqual(await texts(page, '#regularityWrap table th'), ['N°', 'CATÉGORIE', 'PILOTE', 'TOURS', 'MOYENNE', 'MÉDIANE', 'ÉCART-TYPE Σ']);
  assert.equal(await page.locator('#regularityWrap table td.bs-best').count(), 3, 'one best per measure');
  await opened.screenshot('view-regularity');

  await show(page, 'pitstops');
  const pit = await page.$$eval('#pitTable tbody tr', (rows) => rows.map((row) => [...row.children].map((cell) => cell.innerText.replace(/\s+/g, ' ').trim())));
  assert.deepEqual(pit[0].slice(2, 8), ['42s R2→R3', '44s R3→R4', '43s R4→R5', '43s R5→R6', '44s R6→R7', '44s R7→R8']);
  assert.deepEqual(pit[0].slice(-2), ['6', '43s']);
  assert.equal(pit[1][2], '46s R1→R2');
  assert.equal(await page.textContent('#pitTable tbody tr:first-child td.best-stint span'), '42s');
  // The team chips show or hide a bike's row.
  const teamOf = (number) => demo.bikes.find((bike) => bike.number === number).team.split(' ')[0];
  assert.deepEqual(await texts(page, '#opts .ftbtn.on'), [30, 73, 21, 37].map((number) => `#${number} ${teamOf(number)}`));
  await page.click('#opts .ftbtn >> nth=1');
  await call(page, 'settle');
  assert.equal(await page.locator('#pitTable tbody tr').count(), 3);
  await page.click('#opts .ftbtn >> nth=1');
  await call(page, 'settle');
  await opened.screenshot('view-pitstops');

  await show(page, 'fuel');
  assert.match(await page.textContent('#fuelNote'), /^Conso théorique par relais = 24 L ÷ tours du relais/);
  const bikeRow = await page.$$eval('#fuelTable tr.fuel-bike-row', (rows) => rows.map((row) => row.children[1].textContent));
  assert.equal(bikeRow[0], 'Moyenne moto (4/8 relais gardés)');
  assert.deepEqual(await texts(page, '#fuelTable tbody tr:first-child td.fuel-cell > span:first-child'), ['0.73', '0.73', '1.04', '1.50']);
  assert.equal(await page.locator('#fuelTable tbody tr:nth-child(-n+2) .fuel-excl').count(), 4, 'R1, R6, R7 and the running R8 struck');
  await opened.screenshot('view-fuel');

  await show(page, 'warmup');
  assert.equal(await page.evaluate(() => Chart.getChart('chart').data.datasets.length), await page.locator('#opts .ftbtn.on').count());
  // The demonstration leaves out the pit-in laps, so no stint has an out lap's time:
  // the axis starts at the first timed lap and promises no point 0.
  assert.deepEqual(await page.evaluate(() => {
    const chart = Chart.getChart('chart');
    return { title: chart.options.scales.x.title.text, min: chart.scales.x.min, zero: chart.data.datasets.some((set) => set.data.some((point) => point.x === 0)) };
  }), { title: 'Tour depuis sortie stands (1 = 1er tour chrono)', min: 1, zero: false });
  await opened.screenshot('view-warmup');
  await page.selectOption('#opts select >> nth=0', 'end');
  await call(page, 'settle');
  assert.ok(await page.evaluate(() => Chart.getChart('chart').data.datasets.every((set) => set.data.every((point) => point.x <= 0))));

  await show(page, 'simulation');
  await opened.screenshot('view-simulation');

  await call(page, 'select', ['30']);
  await show(page, 'history');
  assert.equal(await page.locator('#historyTable tbody tr').count(), 10);
  await page.selectOption('#opts select', '20');
  await call(page, 'settle');
  assert.equal(await page.locator('#historyTable tbody tr').count(), 20);
  assert.deepEqual(await texts(page, '#histDriverBtns .ftbtn'), demo.bikes.find((bike) => bike.number === 30).drivers.map((name) => `#30 ${name}`));
  await page.click('#histDriverBtns .ftbtn >> nth=0');
  await call(page, 'settle');
  const riders = await texts(page, '#historyTable tbody td:nth-child(3)');
  assert.ok(riders.every((name) => name === demo.bikes.find((bike) => bike.number === 30).drivers[0]), riders.join());
  await page.click('#histFilters [data-act="clearHistFilters"]');
  await call(page, 'settle');
  assert.equal(await page.locator('#histDriverBtns .ftbtn.on').count(), 0);
  // Around bike 30's first stop: the out lap is "PIT OUT", its missing pit-in lap "PIT IN".
  await call(page, 'select', ['30']);
  await opened.screenshot('view-history');

  // In English: the stints are S1, S2 …, the headers and the bike row follow.
  await page.evaluate(() => document.getElementById('welLangEn').click());
  await call(page, 'select', ['30', '73']);
  await show(page, 'fuel');
  assert.deepEqual((await texts(page, '#fuelTable th')).slice(0, 3), ['BIKE', 'RIDER', 'S1']);
  assert.equal(await page.textContent('#fuelTable tr.fuel-bike-row td:nth-child(2)'), 'Bike average (4/8 stints kept)');
  assert.match(await page.textContent('#fuelNote'), /^Theoretical consumption per stint = 24 L/);
  await show(page, 'pitstops');
  assert.deepEqual((await texts(page, '#pitTable th')).slice(0, 3), ['BIKE', 'TEAM', 'STOP 1']);
  assert.equal(await page.textContent('#pitTable tbody tr:first-child td:nth-child(3) small'), 'S2→S3');
  assert.equal(await page.textContent('#viewtabs .vtab[data-v="simulation"]'), 'Simulation (beta)');
  await opened.screenshot('view-pitstops-en');
  assert.deepEqual(await opened.finish(), []);
});

test('a stop note and a fuel correction survive an export and load, a Live restart and a redraw', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  const race = runningRace(4 * 3600);
  assert.deepEqual(await call(page, 'loadLive', race.document), { ok: true });
  await call(page, 'select', ['30']);
  await show(page, 'pitstops');
  await page.click('#pitTable .pit-cell >> nth=0');
  await page.keyboard.type('Pneu AR changé');
  await page.keyboard.press('Enter');
  await call(page, 'settle');
  assert.equal(await page.textContent('#pitTable .pit-cell .pit-note-txt'), 'Pneu AR changé');

  // A batch redraws the table while a note is being typed: the box keeps its text and focus.
  await page.click('#pitTable .pit-cell >> nth=1');
  await page.keyboard.type('Relais');
  await call(page, 'applyLive', race.batch(600));
  assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('cell-edit') && document.activeElement.value), 'Relais');
  assert.equal(await page.evaluate(() => document.activeElement.closest('td').dataset.edit), '30:60');
  await page.keyboard.type(' long');
  await page.keyboard.press('Enter');
  await call(page, 'settle');
  assert.deepEqual(await texts(page, '#pitTable .pit-note-txt'), ['Pneu AR changé', 'Relais long']);

  // "0,85" corrects a stint; "0" is refused and changes nothing. The tower's gauge
  // follows: its target is the tank over the bike's mean consumption.
  const target = () => page.textContent('#towerBody tr[data-bike="30"] .gauge-val');
  assert.match(await target(), /\/29$/, '24 L over (24/33 + 24/27) / 2 L a lap');
  await show(page, 'fuel');
  const r2 = '#fuelTable td.fuel-cell[data-edit="fix:30:1"]';
  await page.click(r2);
  await page.keyboard.type('0');
  await page.keyboard.press('Enter');
  await call(page, 'settle');
  assert.equal(await page.locator('.toast').filter({ hasText: 'Consommation refusée' }).count(), 1);
  await page.fill(`${r2} input`, '0,85');
  await page.keyboard.press('Enter');
  await call(page, 'settle');
  assert.equal(await page.textContent(`${r2} > span`), '0.85');
  assert.equal(await page.getAttribute(`${r2} > span`, 'class'), null, 'a corrected stint is kept');
  assert.match(await target(), /\/28$/, 'the corrected stint moves the target');
  await opened.screenshot('view-fuel-corrected');

  // Live stopped and started again on the same session: a fresh download, the notes back.
  assert.deepEqual(await call(page, 'loadLive', race.document), { ok: true });
  await call(page, 'flush');
  await page.waitForFunction(() => document.querySelectorAll('#fuelTable .fuel-fixed').length === 1);
  await show(page, 'pitstops');
  assert.deepEqual(await texts(page, '#pitTable .pit-note-txt'), ['Pneu AR changé', 'Relais long']);

  // Exported, then loaded as a file: the same notes and correction.
  const exported = await call(page, 'exported');
  assert.deepEqual(exported.fuelNotes, { 30: { 1: 0.85 } });
  await call(page, 'loadFile', demo);
  assert.equal(await page.locator('#pitTable .pit-note-txt').count(), 0, 'another session has no notes');
  await call(page, 'loadFile', exported);
  assert.deepEqual(await texts(page, '#pitTable .pit-note-txt'), ['Pneu AR changé', 'Relais long']);
  await show(page, 'fuel');
  assert.equal(await page.textContent(`${r2} > span`), '0.85');
  // An empty entry clears the correction.
  await page.click(r2);
  await page.fill(`${r2} input`, '');
  await page.keyboard.press('Enter');
  await call(page, 'settle');
  assert.equal(await page.textContent(`${r2} > span`), '0.73');
  const problems = await opened.finish();
  assert.deepEqual(problems, []);
});

test('the English page shows no French: placeholders, the logo field, the lap history\u2019s filters; counts take their plural', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  // An hour in, each bike's first rider has ridden one stint.
  await call(page, 'loadFile', runningRace(3600).document);
  await call(page, 'select', ['30', '73', '21']);
  const read = (what) => page.evaluate(([selector, property]) => [...document.querySelectorAll(selector)].map((node) => node[property]), what);
  // [what, selector, property, French, English]
  const FIXED = [
    ['rider filter', '#filterDriver', 'placeholder', ['Nom…'], ['Name…']],
    ['team filter', '#filterTeam', 'placeholder', ['Équipe…'], ['Team…']],
    ['my-team search', '#mtSearch', 'placeholder', ['#, équipe ou pilote…'], ['#, team or rider…']],
    ['API key', '#settingsApiKey', 'placeholder', ['Colle ta clé API ici…'], ['Paste your API key here…']],
    ['logo label', '#settingsLogoLbl', 'textContent', ['Logo personnalisé'], ['Custom logo']],
    ['logo button', '#settingsModal [data-act^="clickEl"] [data-i18n="set_logo_pick"]', 'textContent', ['Choisir une image…'], ['Choose an image…']],
    ['logo file', '#settingsLogoName', 'textContent', ['Aucun fichier choisi'], ['No file chosen']],
    ['history filters', '#histFilters .fb-lbl', 'textContent', ['Cat.', 'Équipe', 'Pilote'], ['Cat.', 'Team', 'Rider']],
    ['history clear', '#histFilters [data-act="clearHistFilters"]', 'title', ['Effacer les filtres'], ['Clear the filters']],
  ];
  // [view, selector, the count's word: French (one and many), English (one, many),
  // whether a count of one is among them an hour in]
  const COUNTS = [
    ['driveravg', '#driverTimeHost .dt-meta:last-child', ['relais', 'relais'], ['stint', 'stints'], true],
    ['driveravg', '#driverAvgTable small:not([class])', ['tr', 'tr'], ['lap', 'laps'], false],
    ['fuel', '#fuelTable .fuel-laps', ['tr', 'tr'], ['lap', 'laps'], false],
  ];
  for (const [lang, button] of [['en', 'langEnBtn'], ['fr', 'langFrBtn']]) {
    await page.evaluate((id) => document.getElementById(id).click(), button);
    await show(page, 'history');
    for (const [what, selector, property, fr, en] of FIXED) {
      assert.deepEqual(await read([selector, property]), lang === 'en' ? en : fr, `${lang}: ${what}`);
    }
    for (const [view, selector, frWords, enWords, hasOne] of COUNTS) {
      await show(page, view);
      const shown = (await read([selector, 'textContent'])).map((text) => /^(\d+) (\p{L}+)/u.exec(text.trim()));
      assert.ok(shown.length > 0 && shown.every(Boolean), `${lang}: ${view} ${selector}`);
      const [one, many] = lang === 'en' ? enWords : frWords;
      // French takes the singular for 0 and 1, English for 1 alone.
      const singular = (n) => (lang === 'en' ? n === 1 : n <= 1);
      for (const [text, count, word] of shown) assert.equal(word, singular(Number(count)) ? one : many, `${lang}: "${text}"`);
      if (hasOne) assert.ok(shown.some(([, count]) => Number(count) === 1), `${lang}: ${view} shows a count of one`);
    }
  }
  // The rider on the bike: his "EN PISTE" badge stays on one line beside his name.
  await page.setViewportSize({ width: 1200, height: 700 });
  await show(page, 'driveravg');
  const badges = await page.$$eval('#driverTimeHost .dt-badge', (list) => list.map((badge) => {
    const name = badge.previousElementSibling.getBoundingClientRect();
    const box = badge.getBoundingClientRect();
    return { lines: badge.getClientRects().length, beside: box.left >= name.right - 0.5 && Math.abs(box.top + box.height / 2 - (name.top + name.height / 2)) < 2 };
  }));
  assert.ok(badges.length >= 1, "a rider on track");
  assert.deepEqual(badges.filter((badge) => badge.lines !== 1 || !badge.beside), []);
  assert.deepEqual(await opened.finish(), []);
});
