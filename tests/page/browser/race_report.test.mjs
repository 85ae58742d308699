// The race report in the real page: the ⋯ entry inactive without a bike, then the print
// window filled with page boxes of the print route's height, the charts as pictures,
// no script, names and log texts as text, "Page n / N" true on every page, white in the
// dark theme; a 24-hour race's complete table of passings runs over as many pages as it
// needs; a refused window is told in a toast.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationSession, makeRace } from '../../../tools/race_fixtures/index.mjs';
import path from 'node:path';
import { CIRCUITS } from '../../../frontend/src/logic/circuits.js';
import { openPage, outputDir } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard();
const HOSTILE = '<img src=x onerror="window.__owned=1">';

function demonstration() {
  const session = demonstrationSession();
  const bike = session.bikes.find((entry) => String(entry.number) === '21');
  bike.team = `Kestrel ${HOSTILE}Works`;
  session.raceLog = [{ t: 3600, icon: '📝', text: `Pneus ${HOSTILE} changés` }, { t: 7200, text: 'Drapeau jaune S2' }];
  return session;
}

// Keeps what the print window holds when the report asks it to print.
async function catchPrint(page) {
  await page.evaluate(() => {
    const open = window.open.bind(window);
    window.open = (...args) => {
      const target = open(...args);
      window.__printWindow = target;
      if (target) {
        target.print = () => {
          const doc = target.document;
          window.__printed = {
            pages: [...doc.querySelectorAll('.rp-page')].map((node) => ({ height: node.getBoundingClientRect().height, text: node.textContent })),
            scripts: doc.querySelectorAll('script').length,
            images: [...doc.images].map((image) => ({ src: image.getAttribute('src').slice(0, 22), done: image.complete && image.naturalWidth > 0 })),
            html: doc.body.innerHTML,
            passings: doc.querySelectorAll('table.rp-compact tbody tr').length,
            background: target.getComputedStyle(doc.querySelector('.rp-page')).backgroundColor,
            text: doc.body.textContent,
            outline: doc.querySelector('.rp-card .rp-outline path')?.getAttribute('d') ?? null,
            circuit: doc.querySelector('.rp-card .rp-circuit')?.textContent ?? null,
          };
        };
      }
      return target;
    };
  });
}

async function report(page) {
  await page.evaluate(() => { window.__printed = null; });
  await page.click('#moreBtn');
  await page.click('#reportBtn');
  await page.waitForFunction(() => window.__printed !== null, null, { timeout: 20000 });
  return page.evaluate(() => window.__printed);
}

function checkPages(printed) {
  const count = printed.pages.length;
  printed.pages.forEach((page, k) => {
    assert.ok(Math.abs(page.height - 1122) < 1, `page ${k + 1} is ${page.height} px`);
    assert.ok(page.text.includes(`Page ${k + 1} / ${count}`), `page ${k + 1} says it is`);
  });
  assert.equal(printed.scripts, 0, 'the report has no script');
  assert.ok(printed.images.every((image) => image.done), 'every picture decoded before printing');
  return count;
}

test('the report of the demonstration: inactive without a bike, then every section, as text, on white', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await page.evaluate((document) => window.__fixture.loadSession(document), demonstration());
  await catchPrint(page);
  await page.click('#moreBtn');
  assert.equal(await page.isVisible('#reportBtn'), true);
  assert.equal(await page.getAttribute('#reportBtn', 'aria-disabled'), 'true', 'inactive without a bike');
  await page.click('#reportBtn', { force: true });
  assert.equal(await page.evaluate(() => window.__printWindow ?? null), null, 'nothing opened without a bike');

  await page.evaluate(() => window.__fixture.select(['21']));
  const printed = await report(page);
  const count = checkPages(printed);
  assert.ok(count >= 4 && count <= 8, `${count} pages`);
  for (const text of ['ÉVOLUTION DES TEMPS AU TOUR', 'SYNTHÈSE DES RELAIS', 'PLAN DE COURSE', 'TOUR PAR TOUR', 'JOURNAL DE COURSE',
    'Suzuka 8 Hours', 'SUZUKA', '#21', '2:16.034', 'Drapeau jaune S2', 'NORENARD Hayato / ZAVARARD Zeno / DALESUNE Aurel', 'R2 : 26 tours (NORENARD Hayato)']) {
    assert.ok(printed.text.includes(text), text);
  }
  assert.ok(printed.text.includes(`Kestrel ${HOSTILE}Works — Cat. EWC`), 'the team name is printed as written');
  assert.ok(printed.text.includes(`Pneus ${HOSTILE} changés`), 'so is the log text');
  assert.equal(printed.html.includes('<img src="x"'), false);
  assert.equal(await page.evaluate(() => window.__owned ?? null), null);
  // The theoretical lap sums the four sectors of the bike's bests.
  assert.ok(printed.text.includes('2:15.548'));
  assert.ok(printed.images.filter((image) => image.src.startsWith('data:image/png')).length >= 3, 'the charts are pictures');
  assert.equal(printed.background, 'rgb(255, 255, 255)');
  assert.equal(printed.outline, CIRCUITS.suzuka.path, 'the header draws the session\'s circuit');
  const popup = page.context().pages().at(-1);
  await popup.setViewportSize({ width: 840, height: 1140 });
  await popup.screenshot({ path: path.join(outputDir, 'race-report-page1.png') });
  await page.evaluate(() => window.__printWindow.close());
  assert.deepEqual(await opened.finish(), []);
});

test('a 24-hour race: every passing in the table, over as many pages as it takes; a refused window is told', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  const race = makeRace({ hours: 24, count: 30, seed: 24 });
  await page.evaluate((document) => window.__fixture.loadSession(document), race);
  await catchPrint(page);
  const number = String(race.bikes[0].number);
  await page.evaluate((value) => window.__fixture.select([value]), number);
  const printed = await report(page);
  const count = checkPages(printed);
  const laps = new Set(race.cols.lap.filter((lap, k) => String(race.cols.n[k]) === number && lap >= 1));
  assert.ok(laps.size > 500, `${laps.size} laps`);
  assert.equal(printed.passings, laps.size, 'one row for every lap passed');
  assert.ok(count >= 8, `${count} pages for a 24-hour race`);
  assert.equal(printed.outline, CIRCUITS.lemans.path, 'the header draws the session\'s circuit');
  await page.evaluate(() => window.__printWindow.close());

  // The window refused: a toast says so.
  await page.evaluate(() => { window.open = () => null; });
  await page.click('#moreBtn');
  await page.click('#reportBtn');
  await page.waitForSelector('.toast');
  assert.match(await page.textContent('.toast'), /autorisez les fenêtres surgissantes/);
  assert.deepEqual(await opened.finish(), []);
});

test('a circuit without a drawing keeps its name alone in the header', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  const race = makeRace({ hours: 1, count: 6, seed: 5, circuit: 'Val-Clair' });
  await page.evaluate((document) => window.__fixture.loadSession(document), race);
  await catchPrint(page);
  await page.evaluate((value) => window.__fixture.select([value]), String(race.bikes[0].number));
  const printed = await report(page);
  checkPages(printed);
  assert.equal(printed.outline, null, 'no drawing');
  assert.equal(printed.circuit, 'VAL-CLAIR');
  await page.evaluate(() => window.__printWindow.close());
  assert.deepEqual(await opened.finish(), []);
});
