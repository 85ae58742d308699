// The multi-session workspaces in the real page: files loaded into the stack (a file
// loaded twice is kept once), the scouting table with its filters, radar, help, CSV and
// printed report, the qualifying ranking, the comparison and its "need a qualifying and
// a race" message, and the ⋯ menu's "Effacer les séances chargées".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeQualifying, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard();
const EVENT = 'Suzuka 8 Hours';
const race = (seed, event) => makeRace({ seed, hours: 2, count: 10, classes: { EWC: 5, SST: 5 }, event, wet: [[4200000, 5700000, 150]] });
const RACE_A = race(3, EVENT);
const RACE_B = race(3, 'Spa 8 Hours');
RACE_A.bikes[0].drivers[1] = '<img src=x onerror="window.__owned=1">ROGUE Rider';
const drivers = Object.fromEntries(RACE_A.bikes.map((bike) => [bike.number, bike.drivers]));
const Q1 = makeQualifying({ seed: 1, count: 10, classes: { EWC: 5, SST: 5 }, drivers, name: 'Qualif 1', riders: { 3: 1 } });
const Q2 = makeQualifying({ seed: 2, count: 10, classes: { EWC: 5, SST: 5 }, drivers, name: 'Qualif 2', riders: { 3: 1 } });
const json = (name, value) => ({ name, mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(value)) });
const ANSWERS = { save_json_file: { value: true } };

async function load(page, files) {
  await page.setInputFiles('#fileInput', files);
  await page.waitForFunction(() => window.__fixture.feed() === 'file');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 30))));
}

async function space(page, id) {
  await page.evaluate((name) => window.__fixture.switchSpace(name), id);
  await page.waitForFunction((name) => document.body.classList.contains(`space-${name}`), id);
}

test('scouting rates the loaded races; a file loaded twice counts once; names stay text', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true, answers: ANSWERS });
  const { page } = opened;
  await load(page, [json('suzuka.json', RACE_A), json('spa.json', RACE_B), json('q1.json', Q1)]);
  // The same race again: the stack keeps it once.
  await load(page, [json('suzuka-copy.json', RACE_A)]);
  await space(page, 'scouting');
  const count = await page.textContent('#scoutingWrap .sc-count');
  assert.match(count, /^2 course\(s\) chargée\(s\)/);
  const rows = await page.$$eval('#scoutingWrap tbody tr', (list) => list.map((row) => [...row.cells].map((cell) => cell.textContent)));
  assert.ok(rows.length >= 17, `${rows.length} rows`);
  assert.ok(rows.every((cells) => /^\d+$|^—$/.test(cells[10].trim())), 'every score is a number or "—"');
  assert.ok(rows.some((cells) => cells[9].startsWith('—')), 'a rider with no stop has no warm-up');
  assert.ok(rows.some((cells) => cells[1].includes('<img src=x')));
  assert.equal(await page.evaluate(() => window.__owned === undefined && !document.querySelector('#scoutingWrap img')), true);
  // Min. courses at 2: whoever ran one race only goes.
  await page.$eval('#scoutingWrap input[type=range]', (slider) => {
    slider.value = '2';
    slider.dispatchEvent(new Event('change', { bubbles: true }));
  });
  const twice = await page.$$eval('#scoutingWrap tbody tr', (list) => list.map((row) => row.cells[4].textContent));
  assert.ok(twice.length > 0 && twice.every((races) => races === '2'));
  // The class filter, the help and the radar of picked riders.
  await page.selectOption('#scoutingWrap .sc-select', 'SST');
  assert.ok((await page.$$eval('#scoutingWrap tbody tr', (list) => list.map((row) => row.cells[2].textContent))).every((cls) => cls === 'SST'));
  await page.click('#scoutingWrap button:has-text("ⓘ Aide")');
  assert.match(await page.textContent('#scoutingWrap .sc-help'), /le score est la moyenne des axes présents/);
  await page.click('#scoutingWrap tbody tr:nth-child(1)');
  await page.click('#scoutingWrap tbody tr:nth-child(2)');
  assert.equal(await page.$$eval('#scoutingWrap .sc-legend > span', (list) => list.length), 2);
  assert.equal(await page.isVisible('#scoutingWrap .sc-radar canvas'), true);
  await opened.screenshot('scouting-table');

  // CSV through the program's save dialog.
  await page.click('#scoutingWrap button:has-text("📄 CSV")');
  await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'save_json_file'));
  const saved = (await opened.calls()).find((call) => call.name === 'save_json_file');
  assert.equal(saved.args.defaultName, 'scouting.csv');
  assert.match(saved.args.content, /^\uFEFFPilote;Cat\.;Moto\(s\);Courses;Tours;Rythme \(rel\.\)/);
  // The recruitment report: a print window of its own, then the print dialog.
  await page.evaluate(() => {
    const open = window.open.bind(window);
    window.open = (...args) => {
      const target = open(...args);
      target.print = () => { window.__printed = target.document.body.textContent; };
      window.__printWindow = target;
      return target;
    };
  });
  await page.click('#scoutingWrap button:has-text("📄 Rapport")');
  await page.waitForFunction(() => window.__printed !== undefined);
  assert.match(await page.evaluate(() => window.__printed), /Rapport de recrutement pilotes/);
  assert.equal(await page.evaluate(() => window.__printWindow.document.querySelectorAll('script').length), 0);
  await page.evaluate(() => window.__printWindow.close());

  // The ⋯ menu's entry empties the stack here.
  await page.click('#moreBtn');
  await page.click('#scoutClearTop');
  await page.waitForSelector('#scoutingWrap .sc-empty');
  assert.match(await page.textContent('#scoutingWrap .sc-empty'), /Aucune course chargée/);
  assert.deepEqual(await opened.finish(), []);
});

test('qualifying ranks the teams of one event; the comparison needs a qualifying and a race', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true, answers: ANSWERS });
  const { page } = opened;
  await load(page, [json('suzuka.json', RACE_A)]);
  await space(page, 'compare');
  assert.match(await page.textContent('#compareWrap .cmp-count'), /^0 séance\(s\) de qualif · 1 course\(s\)/);
  assert.match(await page.textContent('#compareWrap .cmp-need'), /Il faut une qualif et une course/);

  await load(page, [json('q1.json', Q1), json('q2.json', Q2)]);
  assert.equal(await page.evaluate(() => document.body.classList.contains('space-compare')), true, 'loading keeps the workspace');
  await page.waitForSelector('#compareWrap .cmp-table');
  assert.match(await page.textContent('#compareWrap .cmp-count'), /^2 séance\(s\) de qualif · 1 course\(s\)/);
  const gaps = await page.$$eval('#compareWrap .cmp-table tbody tr:not(.cmp-sub) .cmp-gap', (list) => list.map((cell) => Number(cell.textContent)));
  assert.equal(gaps.length, 10);
  assert.deepEqual(gaps, gaps.slice().sort((a, b) => b - a));
  assert.equal(await page.$$eval('#compareWrap canvas', (list) => list.length), 2);
  await page.selectOption('#compareWrap .sc-select >> nth=2', 'rider');
  assert.ok((await page.$$eval('#compareWrap .cmp-table tbody tr:not(.cmp-sub)', (list) => list.length)) >= 15);
  await opened.screenshot('comparison');
  // The printed comparison: both charts drawn anew in print colours, not the dark theme's.
  await page.evaluate(() => {
    const open = window.open.bind(window);
    window.open = (...args) => {
      const target = open(...args);
      target.print = () => { window.__printed = [...target.document.images].map((image) => image.getAttribute('src')); };
      window.__printWindow = target;
      return target;
    };
  });
  await page.click('#compareWrap button:has-text("🖨️ Rapport")');
  await page.waitForFunction(() => window.__printed !== undefined);
  const colours = await page.evaluate(async () => {
    const found = new Set();
    for (const source of window.__printed) {
      const image = new Image();
      image.src = source;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
      for (let k = 0; k < data.length; k += 4) {
        if (data[k + 3] === 255) found.add(`#${[data[k], data[k + 1], data[k + 2]].map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase()}`);
      }
    }
    window.__printWindow.close();
    return { count: window.__printed.length, found: [...found] };
  });
  assert.equal(colours.count, 2, 'the bars and the scatter');
  const has = (list) => list.filter((colour) => colours.found.includes(colour));
  assert.ok(has(['#059669', '#D97706', '#DC2626']).length > 0, 'bars in print colours');
  assert.deepEqual(has(['#36D399', '#F2B23E', '#FF5252', '#1E2126', '#60A5FA']), [], 'no colour of the dark theme');

  await space(page, 'qualif');
  const teams = await page.$$eval('#qualifWrap tbody tr', (list) => list.map((row) => [...row.cells].map((cell) => cell.textContent)));
  assert.equal(teams.length, 10);
  const solo = teams.find((cells) => cells[1] === '#3');
  assert.equal(solo[5], '1/3 ⚠', 'a team of one rider is incomplete but timed');
  assert.match(solo[4], /^\d:\d\d\.\d{3}$/);
  assert.ok(teams.filter((cells) => cells[5] === '3/4 ⚠').length === 5, 'Superstock asks four riders');
  await page.click('#qualifWrap button:has-text("Général")');
  assert.equal(await page.$$eval('#qualifWrap tbody tr', (list) => list.length), 10);
  await opened.screenshot('qualifying');
  assert.deepEqual(await opened.finish(), []);
});
