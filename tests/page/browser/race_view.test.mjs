// The welcome screen following the session, and the filter bar of the real page's markup
// over the race state.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, openPage, outputDir } from '../support/browser.mjs';
import { startFixture } from '../support/fixture.mjs';

const html = fs.readFileSync(path.resolve('frontend/ewc_dashboard.html'), 'utf8');
const cut = (from, to) => html.slice(html.indexOf(from), html.indexOf(to, html.indexOf(from)));
const BODY = [
  // The page's stylesheet without its fonts, which the fixture server does not serve.
  cut('<style>', '</style>').replace(/@font-face\s*\{[^}]*\}/g, '') + '</style>',
  '<div class="filterbar-host" style="position:relative">',
  cut('<nav id="spaceNav"', '</nav>') + '</nav>',
  '<button id="homeBtn" type="button" data-act="goHome">🏠</button>',
  '<button id="scoutingCard" type="button" data-act="switchSpace:[&quot;scouting&quot;]">Scouting</button>',
  cut('<div class="filterbar">', '\n    <div class="tower">'),
  '</div>',
].join('\n');

const SESSION = {
  race: { name: 'Race', flag: 'GREEN', session_type: 'race' },
  bikes: [
    { number: 1, cat: 'EWC', team: 'Équipe Alpha', drivers: ['MÜLLER Markus'], tires: 'Dunlop', brand: 'BMW', pos: 1 },
    { number: '37T', cat: 'SST', team: 'Team Beta', drivers: ['ÉLOI Rémy'], tires: 'Pirelli', brand: 'HONDA', pos: 2 },
    { number: 0, cat: 'EXP', team: 'Proto', drivers: ['PETIT Zoé'], tires: 'Dunlop', brand: 'YAMAHA', pos: 3 },
  ],
  cols: { n: [1, '37T', 0], lap: [1, 1, 1], t: [140, 141, 150] },
};

let fixture;
let browser;
before(async () => {
  fixture = await startFixture({ entry: path.resolve('tests/page/browser/fixtures/race_fixture.js'), body: BODY });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await fixture?.close();
});

test('the welcome screen follows the session, not the writes', async () => {
  const opened = await openPage(browser, fixture.url);
  const { page } = opened;
  const home = () => page.evaluate(() => document.body.classList.contains('wel-home'));
  const call = (name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);
  assert.equal(await home(), true, 'shown at start');
  await call('claim', 'file', 'file');
  assert.match((await call('load', 'file', 'pas une séance')).error, /Séance illisible/);
  assert.equal(await home(), true, 'a refused document keeps it');

  await call('claim', 'live', 'live');
  assert.deepEqual(await call('load', 'live', SESSION), { ok: true });
  assert.equal(await home(), false, 'hidden on a load');
  await page.click('#homeBtn');
  assert.equal(await home(), true, 'goHome brings it back');
  assert.deepEqual(await call('apply', 'live', { race: { elapsed: '00:05:00' }, cols: { n: [1], lap: [2], t: [139] } }), { ok: true });
  assert.equal(await home(), true, 'the polls behind it never hide it');

  // A dialog opened and cancelled changes nothing; a file loaded is a new session.
  await call('claim', 'cancelled', 'file');
  await call('flush');
  assert.equal(await home(), true);
  await call('claim', 'file', 'file');
  assert.deepEqual(await call('load', 'file', SESSION), { ok: true });
  assert.equal(await home(), false);
  assert.equal((await call('apply', 'live', { race: { flag: 'RED' } })).stale, true, 'the live source that lost the session is refused');
  await call('clear', 'file');
  assert.equal(await home(), true, 'back when the session is cleared');

  await page.click('#scoutingCard');
  assert.deepEqual(await page.evaluate(() => [...document.body.classList]), ['space-scouting'], 'a workspace opened from it ends it');
  await page.click('#spaceBtnCourse');
  assert.deepEqual(await page.evaluate(() => [document.body.className, document.getElementById('spaceBtnCourse').classList.contains('on')]), ['', true]);
  assert.deepEqual(await opened.finish(), []);
});

test('the filter bar narrows the tower and leaves the selection alone', async () => {
  const opened = await openPage(browser, fixture.url);
  const { page } = opened;
  const call = (name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);
  await call('claim', 'file', 'file');
  await call('load', 'file', SESSION);
  await call('select', ['37T', '1']);

  const options = await page.$$eval('#filterCat option', (list) => list.map((option) => option.value));
  assert.deepEqual(options, ['', 'EWC', 'SST', 'EXP'], 'the categories of the session');
  await page.selectOption('#filterCat', 'EXP');
  await page.fill('#filterDriver', 'eloi');
  await page.fill('#filterTeam', 'beta');
  await page.click('#filterTyreGrp button:has-text("PIR")');
  await page.click('#filterBrandGrp button:has-text("HON")');
  await page.click('#filterNumToggle');
  assert.equal(await page.evaluate(() => document.getElementById('filterNumMenu').classList.contains('open')), true);
  assert.deepEqual(await page.$$eval('#filterNumMenu input', (list) => list.map((box) => box.value)), ['0', '1', '37T']);
  await page.click('#filterNumMenu input[value="37T"]');
  await page.click('#filterNumMenu input[value="0"]');
  await call('flush');
  assert.deepEqual(await call('filters'), { category: 'EXP', rider: 'eloi', team: 'beta', numbers: ['37T', '0'], tyres: ['Pirelli'], brands: ['HONDA'] });
  assert.deepEqual(await page.evaluate(() => [
    document.getElementById('filterNumLabel').textContent,
    document.getElementById('filterNumToggle').classList.contains('active'),
    document.querySelector('#filterNumMenu input[value="37T"]').closest('.num-dd-item').classList.contains('checked'),
    [...document.querySelectorAll('.ftbtn.on')].map((button) => button.textContent),
  ]), ['0, 37T', true, true, ['PIR', 'HON']]);
  fs.mkdirSync(outputDir, { recursive: true });
  await page.screenshot({ path: path.join(outputDir, 'filter-bar.png') });

  await page.click('.fb-clear');
  await call('flush');
  assert.deepEqual(await call('filters'), { category: '', rider: '', team: '', numbers: [], tyres: [], brands: [] });
  assert.deepEqual(await page.evaluate(() => [
    document.getElementById('filterCat').value, document.getElementById('filterDriver').value,
    document.querySelectorAll('.ftbtn.on, #filterNumMenu input:checked').length, document.getElementById('filterNumLabel').textContent,
  ]), ['', '', 0, 'Tous']);
  assert.deepEqual((await call('selection')).bikes, ['37T', '1'], 'filters never change the selection');

  // However fast the slider moves, its label follows at once and the threshold once per frame.
  const before = (await call('thresholds')).length;
  const labels = await page.evaluate(() => {
    const slider = document.getElementById('threshSlider');
    const seen = [];
    for (const value of ['12', '15', '20', '27']) {
      slider.value = value;
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      seen.push(document.getElementById('threshLabel').textContent);
    }
    return seen;
  });
  assert.deepEqual(labels, ['12%', '15%', '20%', '27%']);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await call('flush');
  assert.equal(await call('threshold'), 27);
  assert.deepEqual((await call('thresholds')).slice(before), [27]);
  assert.deepEqual(await opened.finish(), []);
});
