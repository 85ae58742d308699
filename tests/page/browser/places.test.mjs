// Views and standings shown in several places of the real page at once, over the
// demonstration session: the analysis column, which follows the page's selection, and
// containers of their own (a panel, a second window's content), each with its own
// bikes, reference, columns, filters and colours.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard({ entry: path.resolve('tests/page/browser/fixtures/views_fixture.js') });
const demo = JSON.parse(fs.readFileSync(path.resolve('src/lib/commands/demo_session.json'), 'utf8'));

const call = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);
const settled = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

// The demonstration cut at `seconds` of race time, as a live race still running, and
// the next five minutes of it.
function runningRace(seconds) {
  const keep = demo.cols.race.map((race, k) => (race === null ? demo.cols.lap[k] === 0 : race <= seconds));
  const cut = (wanted) => Object.fromEntries(Object.entries(demo.cols).map(([key, column]) => [key, column.filter((_, k) => wanted(k))]));
  return {
    document: { ...demo, race: { ...demo.race, flag: 'GREEN', remaining: '04:00:00', elapsed: '04:00:00' }, cols: cut((k) => keep[k]) },
    batch: { cols: cut((k) => !keep[k] && demo.cols.race[k] <= seconds + 300), race: { remaining: '03:55:00' } },
  };
}

// What a gap chart shows: its series, the points of each, the reference line's colour.
function gapChart(canvas) {
  const chart = Chart.getChart(document.querySelector(canvas));
  const series = chart.data.datasets.filter((set) => !set.helper);
  return { labels: series.map((set) => set.label), points: series.map((set) => set.data.length), colours: series.map((set) => set.borderColor) };
}

test('the column and a panel show their own bikes and references; a batch updates both; neither\u2019s controls touch the other', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  const race = runningRace(4 * 3600);
  await call(page, 'loadLive', race.document);
  await call(page, 'select', ['21', '30']);
  await page.click('#viewtabs .vtab[data-v="gap"]');
  await call(page, 'mountPlace', 'panelGap', 'gap', { bikes: ['73', '37', '12'], reference: '37' });
  await call(page, 'mountPlace', 'panelSpeed', 'bestspeed', { corner: 'left', bikes: ['73', '37'] });

  const column = () => page.evaluate(gapChart, '#chart');
  const panel = () => page.evaluate(gapChart, '#panelGap canvas');
  const before = { column: await column(), panel: await panel() };
  assert.deepEqual(before.column.labels, ['#21', '#30']);
  assert.deepEqual(before.panel.labels, ['#73', '#37', '#12']);
  assert.equal(await page.inputValue('#opts .vw-ref'), '21', 'the column\u2019s reference is its first selected bike');
  assert.equal(await page.inputValue('#panelGap .vw-ref'), '37');
  assert.match(await page.textContent('#legendrow'), /#21.*#30/);
  assert.match(await page.textContent('#panelGap .legendrow'), /R\u00e9f\u00e9rence : #37/);
  assert.equal(await page.locator('#panelSpeed tbody tr').count(), 2);
  await opened.screenshot('places-two-at-once');

  // One live batch: both places draw its laps.
  await call(page, 'applyLive', race.batch);
  const after = { column: await column(), panel: await panel() };
  after.column.points.forEach((count, i) => assert.ok(count > before.column.points[i], `column ${after.column.labels[i]}`));
  after.panel.points.forEach((count, i) => assert.ok(count > before.panel.points[i], `panel ${after.panel.labels[i]}`));

  // The panel's controls change the panel alone.
  await page.selectOption('#panelGap .vw-ref', '12');
  await page.click('#panelSpeed button[data-vt="vw_all_bikes"]');
  await settled(page);
  assert.deepEqual(await call(page, 'placeFrame', 'panelGap'), { bikes: ['73', '37', '12'], reference: '12' });
  assert.equal(await page.locator('#panelSpeed tbody tr').count(), demo.bikes.length);
  assert.deepEqual(await call(page, 'selection'), { bikes: ['21', '30'], reference: null, pinned: [] });
  assert.deepEqual((await column()).labels, ['#21', '#30']);
  assert.equal(await page.locator('#towerBody tr.sel').count(), 2, 'the tower keeps its selection');

  // The column's controls and the tower's clicks change the page's selection alone.
  await page.selectOption('#opts .vw-ref', '30');
  await page.locator('#towerBody tr[data-bike="5"] td[data-col="col-team"]').dispatchEvent('click');
  await settled(page);
  assert.deepEqual(await call(page, 'selection'), { bikes: ['21', '30', '5'], reference: '30', pinned: [] });
  assert.deepEqual((await column()).labels, ['#21', '#30', '#5']);
  assert.deepEqual((await panel()).labels, ['#73', '#37', '#12']);
  assert.deepEqual(await call(page, 'placeFrame', 'panelGap'), { bikes: ['73', '37', '12'], reference: '12' });
  assert.deepEqual((await call(page, 'problems')).filter((message) => message.startsWith('Vue')), [], 'no view failed to draw');
  assert.deepEqual(await opened.finish(), []);
});

test('the standings mounted twice, with columns and filters of their own, each draw theirs; the tower keeps the page\u2019s', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await page.evaluate(() => document.body.classList.remove('wel-home'));
  await call(page, 'loadFile', demo);
  const table = (selector) => page.evaluate((root) => ({
    columns: [...document.querySelectorAll(`${root} thead th`)].map((th) => th.dataset.colId),
    rows: [...document.querySelectorAll(`${root} tbody tr`)].map((tr) => tr.dataset.bike),
  }), selector);
  const tower = await table('table:has(> #towerHead)');
  // Four columns of the tower's, in an order of their own; the others hidden.
  const own = ['num', 'pos', 'best', 'team'];
  const columns = [...own, ...tower.columns.filter((id) => !own.includes(id))].map((id) => ({ id, visible: own.includes(id) }));
  await call(page, 'mountStandings', 'sstStandings', { columns, filters: { category: 'SST', rider: '', team: '', numbers: [], tyres: [], brands: [] } });
  await call(page, 'mountStandings', 'allStandings', {});
  const sst = await table('#sstStandings');
  const sstBikes = demo.bikes.filter((bike) => bike.cat === 'SST').map((bike) => String(bike.number));
  assert.deepEqual(sst.columns, own);
  assert.deepEqual([...sst.rows].sort(), [...sstBikes].sort());
  assert.deepEqual(sst.rows, tower.rows.filter((number) => sstBikes.includes(number)), 'in standings order');
  assert.deepEqual(await table('#allStandings'), tower, 'without options: the page\u2019s columns and filters');
  assert.equal(tower.rows.length, demo.bikes.length);

  // The page's filters reach the tower and the standings that follow them, not the others.
  await page.selectOption('#filterCat', 'EWC');
  await settled(page);
  const ewc = demo.bikes.filter((bike) => bike.cat === 'EWC').map((bike) => String(bike.number));
  assert.deepEqual([...(await table('table:has(> #towerHead)')).rows].sort(), [...ewc].sort());
  assert.deepEqual((await table('#allStandings')).rows, (await table('table:has(> #towerHead)')).rows);
  assert.deepEqual((await table('#sstStandings')).rows, sst.rows);
  await opened.screenshot('places-standings-twice');
  assert.deepEqual(await opened.finish(), []);
});

test('a chart in an element with the light theme\u2019s tokens under the dark theme takes the element\u2019s colours', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await call(page, 'loadFile', demo);
  await call(page, 'select', ['21']);
  // The light theme's values of the tokens a chart reads, as a light panel would carry them.
  const names = ['--data-1', '--data-2', '--data-3', '--data-4', '--data-5', '--data-6', '--data-7', '--data-8', '--data-9', '--data-10', '--data-11', '--data-12', '--data-13', '--dim', '--chart-grid', '--ink', '--panel', '--panel2', '--line'];
  const read = (list) => Object.fromEntries(list.map((name) => [name, getComputedStyle(document.documentElement).getPropertyValue(name).trim()]));
  const dark = await page.evaluate(read, names);
  await page.evaluate(() => document.documentElement.classList.add('light'));
  const light = await page.evaluate(read, names);
  await page.evaluate(() => document.documentElement.classList.remove('light'));
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('light')), false, 'the page stays dark');
  await call(page, 'mountPlace', 'lightPanel', 'gap', { bikes: ['21', '30'], reference: '21', tokens: light });
  await call(page, 'mountPlace', 'darkPanel', 'gap', { corner: 'left', bikes: ['21', '30'], reference: '21' });

  const colours = (canvas) => page.evaluate((selector) => {
    const chart = Chart.getChart(document.querySelector(selector));
    return {
      series: chart.data.datasets.filter((set) => !set.helper).map((set) => set.borderColor),
      grid: chart.options.scales.x.grid.color,
      ticks: chart.options.scales.y.ticks.color,
    };
  }, canvas);
  const lit = await colours('#lightPanel canvas');
  const unlit = await colours('#darkPanel canvas');
  const legend = (host) => page.$$eval(`${host} .lg-sw`, (swatches) => swatches.map((swatch) => getComputedStyle(swatch).backgroundColor));
  assert.deepEqual({ grid: lit.grid, ticks: lit.ticks }, { grid: light['--chart-grid'], ticks: light['--dim'] });
  assert.deepEqual({ grid: unlit.grid, ticks: unlit.ticks }, { grid: dark['--chart-grid'], ticks: dark['--dim'] });
  assert.ok(lit.series.every((colour) => Object.entries(light).some(([name, value]) => name.startsWith('--data-') && value === colour)), lit.series.join());
  assert.ok(unlit.series.every((colour) => Object.entries(dark).some(([name, value]) => name.startsWith('--data-') && value === colour)), unlit.series.join());
  assert.notDeepEqual(lit.series, unlit.series);
  assert.notDeepEqual(await legend('#lightPanel'), await legend('#darkPanel'));
  await opened.screenshot('places-light-panel');

  // A theme change repaints each chart from its own element: the light panel stays light.
  await page.evaluate(() => document.getElementById('themeLightBtn')?.click() ?? document.documentElement.classList.add('light'));
  await settled(page);
  assert.deepEqual((await colours('#lightPanel canvas')).grid, light['--chart-grid']);
  assert.deepEqual(await opened.finish(), []);
});
