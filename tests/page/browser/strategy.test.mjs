// The strategy tools in the real page: the undercut form opened from the ⋯ menu and
// docked in the Simulation view (one form in both places), its lists kept through the
// race's batches, its inputs clamped; the Safety-Car scenario and the projection; the
// view at 1200 × 700 and 1600 × 960 in both themes and languages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationSession } from '../../../tools/race_fixtures/index.mjs';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard();
const DEMO = demonstrationSession();
const fixture = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);
const settle = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 30))));

// The demonstration as a live race at `seconds` (a team name with markup in it), and its
// passings of the next seconds.
function live(seconds) {
  const keep = DEMO.cols.race.map((race, k) => (race === null ? DEMO.cols.lap[k] === 0 : race <= seconds));
  const cut = (wanted) => Object.fromEntries(Object.entries(DEMO.cols).map(([key, column]) => [key, column.filter((_, k) => wanted(k))]));
  const bikes = DEMO.bikes.map((bike) => (bike.number === 21 ? { ...bike, team: 'Kestrel <img src=x onerror=alert(1)>' } : bike));
  return {
    document: { ...DEMO, bikes, race: { ...DEMO.race, flag: 'GREEN', remaining: '04:00:00', elapsed: '04:00:00' }, cols: cut((k) => keep[k]) },
    batch: (from, to) => ({ cols: cut((k) => DEMO.cols.race[k] > from && DEMO.cols.race[k] <= to) }),
  };
}

async function start(page, seconds = 4 * 3600) {
  const race = live(seconds);
  await page.evaluate((document) => window.__fixture.live.load(document), race.document);
  await page.evaluate((now) => window.__fixture.live.clock(now), seconds);
  return race;
}

test('the ⋯ menu opens the undercut dialog; its form is the one docked in the Simulation view', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  const race = await start(page);
  await page.click('#moreBtn');
  await page.click('#undercutBtn');
  await page.waitForSelector('#undercutModal.open');
  assert.equal(await page.isHidden('#ucResult'), true, 'no result without two bikes');
  const options = await page.$$eval('#ucMyBike option', (list) => list.slice(0, 3).map((option) => option.textContent));
  assert.deepEqual(options, ['— sélectionner —', '#5 P1 Kestrel Hollis Racing', '#1 P2 Tavera Ombra Moto']);
  assert.ok(await page.$eval('#ucRival', (select) => [...select.options].some((option) => option.textContent === '#21 P4 Kestrel <img src=x onerror=alert(1)>')),
    'a team name is text');
  await page.selectOption('#ucMyBike', '21');
  await page.selectOption('#ucRival', '21');
  assert.match(await page.textContent('#ucResult'), /^Choisis deux motos différentes/);
  await page.selectOption('#ucRival', '37');
  assert.match(await page.textContent('#ucResult .uc-headline'), /^(✅ FAVORABLE|❌ DÉFAVORABLE|⚠️ Limite)$/);
  const rows = await page.$$eval('#ucResult .uc-row .uc-lbl', (labels) => labels.map((label) => label.textContent));
  assert.deepEqual(rows, ['Écart actuel', 'Écart à notre arrêt (ce tour)', 'Gain pneus neufs', 'Arrêts (nous / rival)', 'Marge']);
  assert.ok(await page.locator('#ucResult .uc-timeline .uc-seg.pit').count() === 2);
  // A stop duration out of range, then none: clamped, then the usual 65 s; each recomputes.
  await page.fill('#ucPitTime', '400');
  await page.press('#ucPitTime', 'Enter');
  await page.locator('#ucPitTime').blur();
  assert.equal(await page.inputValue('#ucPitTime'), '300');
  assert.match(await page.textContent('#ucResult'), /300\.0 s \/ 300\.0 s/);
  await page.fill('#ucPitTime', '');
  await page.locator('#ucPitTime').blur();
  assert.equal(await page.inputValue('#ucPitTime'), '65');
  await page.fill('#ucRivalPit', '55');
  await page.locator('#ucRivalPit').blur();
  assert.match(await page.textContent('#ucResult'), /65\.0 s \/ 55\.0 s/);
  // The lists follow the standings through a batch, the choices kept and the options the same.
  await page.evaluate(() => { window.__option = document.querySelector('#ucMyBike option[value="21"]'); });
  await page.evaluate((batch) => window.__fixture.live.apply(batch), race.batch(4 * 3600, 4 * 3600 + 600));
  await settle(page);
  assert.deepEqual([await page.inputValue('#ucMyBike'), await page.inputValue('#ucRival')], ['21', '37']);
  assert.equal(await page.evaluate(() => document.querySelector('#ucMyBike option[value="21"]') === window.__option), true);
  await opened.screenshot('undercut-dialog');
  await page.click('#undercutModal [data-act="closeUndercut"]');
  assert.equal(await page.isHidden('#undercutModal'), true);

  // The Simulation view docks the same form, its choices with it, without "Fermer".
  await page.click('#viewtabs .vtab[data-v="simulation"]');
  await settle(page);
  assert.equal(await page.evaluate(() => document.getElementById('ucFormNode').parentElement.id), 'simUcHost');
  assert.equal(await page.inputValue('#ucMyBike'), '21');
  assert.equal(await page.isHidden('#simUcHost [data-act="closeUndercut"]'), true);
  await page.selectOption('#ucMyLaps', '3');
  assert.match(await page.textContent('#ucResult'), /dans 3 tours/);
  // Opened again, the dialog shows what the view holds; closed, the form goes back.
  await page.click('#moreBtn');
  await page.click('#undercutBtn');
  assert.equal(await page.evaluate(() => document.getElementById('ucFormNode').parentElement.id), 'undercutModal');
  assert.equal(await page.inputValue('#ucMyLaps'), '3');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('ucFormNode').parentElement.id), 'simUcHost');
  assert.deepEqual(await opened.finish(), []);
});

test('the Safety-Car scenario and the projection in the Simulation view, in both sizes, themes and languages', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await start(page);
  await page.click('#viewtabs .vtab[data-v="simulation"]');
  await settle(page);
  assert.match(await page.textContent('#simScContent'), /^Choisis « Ma moto » et « Rival »/, 'the block says what it waits for');
  await page.selectOption('#ucMyBike', '30');
  await page.selectOption('#ucRival', '21');
  assert.match(await page.textContent('#simScContent .sc-cost'), /^Arrêt sous Safety Car : 46\.4 s au lieu de 65\.0 s, soit 18\.6 s de gagnés\.$/);
  assert.match(await page.textContent('#simScContent .sc-free'), /^Arrêt gratuit : le Safety Car \(15 min\)/);
  assert.equal(await page.locator('#simScContent .sc-row').count(), 3);
  assert.equal(await page.locator('#simScContent .sc-fuel').count(), 2);
  // Out of range: clamped back into the field and used.
  await page.fill('#scDur', '1');
  await page.locator('#scDur').blur();
  assert.equal(await page.inputValue('#scDur'), '2');
  await page.fill('#ucPitTime', '300');
  await page.locator('#ucPitTime').blur();
  assert.match(await page.textContent('#simScContent .sc-free'), /^Arrêt non gratuit/);
  await page.fill('#scDur', '15');
  await page.locator('#scDur').blur();
  await page.fill('#ucPitTime', '65');
  await page.locator('#ucPitTime').blur();
  const projection = await page.$$eval('#simProjContent .proj-list .proj-row', (rows) => rows.map((row) => row.querySelector('.proj-pos').textContent));
  assert.equal(projection.length, DEMO.bikes.length);
  assert.deepEqual(projection.slice(0, 3), ['P1', 'P2', 'P3']);
  assert.ok(await page.locator('#simProjContent .proj-catch, #simProjContent .proj-no').count() >= 1);
  for (const [width, height] of [[1200, 700], [1600, 960]]) {
    await page.setViewportSize({ width, height });
    for (const [theme, lang] of [['qiro', 'fr'], ['light', 'en']]) {
      await page.evaluate(([name, language]) => {
        document.getElementById(name === 'light' ? 'themeLightBtn' : 'themeDarkBtn').click();
        document.getElementById(language === 'en' ? 'welLangEn' : 'welLangFr').click();
      }, [theme, lang]);
      await settle(page);
      await opened.screenshot(`simulation-${width}x${height}-${theme}-${lang}`);
      await page.$eval('#simProjContent', (node) => node.scrollIntoView({ block: 'start' }));
      await opened.screenshot(`simulation-projection-${width}x${height}-${theme}-${lang}`);
      await page.$eval('#simUcHost', (node) => node.scrollIntoView({ block: 'start' }));
    }
  }
  assert.match(await page.textContent('#simScContent .sc-cost'), /^Stop under the Safety Car: 46\.4 s instead of 65\.0 s/);
  assert.equal(await page.textContent('#ucMyLaps option[value="1"]'), '1 lap');
  // A finished race has no remaining time: the projection says so; the scenario stays.
  await fixture(page, 'loadSession', DEMO);
  await settle(page);
  assert.equal(await page.textContent('#simProjContent'), 'Remaining time not available or race finished');
  assert.equal(await page.locator('#simScContent .sc-row').count(), 3);
  assert.deepEqual(await opened.finish(), []);
});
