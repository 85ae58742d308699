// The analysis column of the real page over the demonstration session: every view for
// one and four bikes, the tabs' order and national-series mode, the chart kept through
// a live batch, and the full width once the tower is hidden.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard({ entry: path.resolve('tests/page/browser/fixtures/views_fixture.js') });
const demo = JSON.parse(fs.readFileSync(path.resolve('src/lib/commands/demo_session.json'), 'utf8'));

const call = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);

// What each view shows for `n` selected bikes, read from the page.
const SHOWN = {
  stratoverview: () => document.querySelectorAll('#stratOverviewWrap .so-row').length,
  driveravg: () => document.querySelectorAll('#driverTimeHost .dt-bike').length,
  pace: () => Chart.getChart('chart').data.datasets.filter((set) => !set.helper && set.data.some((p) => p.y !== null)).length,
  gap: () => Chart.getChart('chart').data.datasets.filter((set) => !set.helper).length,
  positions: () => Chart.getChart('chart').data.datasets.filter((set) => set.data.some((p) => p.y !== null)).length,
  drivers: () => new Set(Chart.getChart('chart').data.labels.map((label) => label.split(' ')[0])).size,
  bestsectors: () => document.querySelectorAll('#bestSectorsTable tbody tr').length,
  bestspeed: () => document.querySelectorAll('#bestSpeedTable tbody tr').length,
};
const VIEWS = Object.keys(SHOWN);
// The views of the consistency to history tabs, after these in the page's tab order.
const LATER_VIEWS = ['regularity', 'pitstops', 'fuel', 'topchrono', 'warmup', 'simulation', 'history'];

// The demonstration cut at `seconds` of race time, as a live race still running.
function runningRace(seconds) {
  const keep = demo.cols.race.map((race, k) => race === null ? demo.cols.lap[k] === 0 : race <= seconds);
  const cut = (wanted) => Object.fromEntries(Object.entries(demo.cols).map(([key, column]) => [key, column.filter((_, k) => wanted(k))]));
  return {
    document: { ...demo, race: { ...demo.race, flag: 'GREEN', remaining: '04:00:00', elapsed: '04:00:00' }, cols: cut((k) => keep[k]) },
    batch: { cols: cut((k) => !keep[k] && demo.cols.race[k] <= seconds + 300), race: { remaining: '03:55:00' } },
  };
}

test('every view draws for one and for four bikes, without a console error', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await call(page, 'loadFile', demo);
  assert.equal(await call(page, 'active'), 'stratoverview', 'the race plan comes first');
  assert.equal(await page.isVisible('#empty'), true, 'nothing selected yet');
  for (const bikes of [['21'], ['21', '30', '73', '37']]) {
    await call(page, 'select', bikes);
    for (const id of VIEWS) {
      await page.click(`#viewtabs .vtab[data-v="${id}"]`);
      await call(page, 'flush');
      assert.equal(await page.evaluate(SHOWN[id]), bikes.length, `${id} with ${bikes.length}`);
      assert.equal(await page.isVisible('#empty'), false, id);
      if (bikes.length === 4) await opened.screenshot(`view-${id}`);
    }
  }
  // The degradation display with the best-lap line and the stint means over it.
  await page.click('#viewtabs .vtab[data-v="pace"]');
  await page.selectOption('#opts select >> nth=0', 'points');
  await page.click('#opts .vw-chk:has-text("Ligne meilleur tour")');
  await page.click('#opts .vw-chk:has-text("Moyenne par relais")');
  // Per bike: its laps as points only, its best-lap line, its stint means.
  assert.deepEqual(await page.evaluate(() => Chart.getChart('chart').data.datasets.map((set) => `${set.helper ? 'line' : 'laps'}:${set.showLine !== false}`)),
    Array.from({ length: 4 }, () => ['laps:false', 'line:true', 'line:true']).flat());
  await opened.screenshot('view-pace-degradation');
  // The planted figures as the tables write them.
  await call(page, 'select', ['21']);
  await page.click('#viewtabs .vtab[data-v="bestsectors"]');
  assert.deepEqual(await page.$$eval('#bestSectorsTable tbody td.vw-num', (cells) => cells.map((cell) => cell.textContent)),
    ['0:37.696', '0:23.108', '0:49.781', '0:24.963', '2:15.548']);
  await call(page, 'select', ['21', '73', '30']);
  await page.click('#viewtabs .vtab[data-v="bestspeed"]');
  assert.deepEqual(await page.$$eval('#bestSpeedTable tbody tr', (rows) => rows.map((row) => row.innerText.replace(/\s+/g, ' ').trim().split(' ')[0] + ' ' + row.querySelector('td.vw-num').textContent)),
    ['#30 290.9 km/h', '#73 289.0 km/h', '#21 286.1 km/h']);
  assert.equal(await page.textContent('#bestSpeedTable th:nth-child(2)'), 'VITESSE MAX — MEILLEURE (KM/H)');
  // Its category buttons narrow the table to the classes that are on, every class when none is.
  await call(page, 'select', ['21', '145', '73', '828']);
  const speedRows = () => page.$$eval('#bestSpeedTable tbody tr b', (cells) => cells.map((cell) => cell.textContent).sort());
  assert.deepEqual(await page.$$eval('#opts .vw-cat', (buttons) => buttons.map((button) => button.textContent)), ['EWC', 'SST', 'EXP']);
  await page.click('#opts .vw-cat:has-text("SST")');
  assert.deepEqual(await speedRows(), ['#145']);
  await page.click('#opts .vw-cat:has-text("EXP")');
  assert.deepEqual(await speedRows(), ['#145', '#828']);
  await page.click('#opts .vw-cat:has-text("SST")');
  await page.click('#opts .vw-cat:has-text("EXP")');
  assert.deepEqual(await speedRows(), ['#145', '#21', '#73', '#828']);
  assert.deepEqual(await call(page, 'selection'), { bikes: ['21', '145', '73', '828'], reference: null, pinned: [] }, 'the selection stays as it was');
  await call(page, 'select', ['30']);
  await page.click('#viewtabs .vtab[data-v="driveravg"]');
  assert.deepEqual(await page.$$eval('#driverTimeHost .dt-line', (lines) => lines.map((line) => [...line.children].slice(2, 4).map((cell) => cell.textContent).join(' '))),
    ['4h27 56%', '3h27 44%']);
  // Other options: the rider comparison's table and the sectors grouped by rider with gaps.
  await page.click('#viewtabs .vtab[data-v="drivers"]');
  await page.selectOption('#opts select >> nth=0', 'table');
  assert.equal(await page.isVisible('#driversTableWrap'), true);
  assert.equal(await page.isVisible('#chart'), false);
  assert.equal(await page.locator('#driversTableWrap tbody tr').count(), 2);
  await opened.screenshot('view-drivers-table');
  await page.click('#viewtabs .vtab[data-v="gap"]');
  await page.click('#viewtabs .vtab[data-v="drivers"]');
  assert.equal(await page.isVisible('#driversTableWrap'), true, 'the view keeps its options across tab switches');
  // Sectors by rider against a reference bike that is not selected: its row first, faint,
  // and each rider's cells green where faster, red where slower.
  await call(page, 'select', ['30', '73']);
  await page.click('#viewtabs .vtab[data-v="bestsectors"]');
  await page.selectOption('#opts .vw-ref', '21');
  await page.selectOption('#opts select >> nth=1', 'rider');
  await page.selectOption('#opts select >> nth=2', 'ref');
  const sectorRows = await page.$$eval('#bestSectorsTable tbody tr', (rows) => rows.map((row) => ({
    reference: row.classList.contains('bs-ref'),
    cells: [...row.querySelectorAll('td.vw-num')].map((cell) => [cell.textContent, cell.classList.contains('bs-gpos') ? 'faster' : cell.classList.contains('bs-gneg') ? 'slower' : '']),
  })));
  assert.equal(sectorRows.length, 1 + 2 + 3, 'the reference, then the riders of #30 and #73');
  assert.deepEqual(sectorRows.map((row) => row.reference), [true, false, false, false, false, false]);
  assert.deepEqual(sectorRows[0].cells.map(([text]) => text), ['0:37.696', '0:23.108', '0:49.781', '0:24.963', '2:15.548']);
  for (const row of sectorRows.slice(1)) {
    for (const [text, kind] of row.cells) assert.equal(kind, text.startsWith('-') ? 'faster' : text === '+0.000' ? '' : 'slower', text);
  }
  await opened.screenshot('view-bestsectors-riders-gap');
  await call(page, 'select', ['30']);

  // The gap's "Référence" is the one shared reference; it does not select the bike.
  await page.click('#viewtabs .vtab[data-v="gap"]');
  await page.selectOption('#opts .vw-ref', '5');
  assert.deepEqual(await call(page, 'selection'), { bikes: ['30'], reference: '5', pinned: [] });
  await call(page, 'flush');
  const axis = () => page.evaluate(() => Chart.getChart('chart').options.scales.y.title.text);
  assert.equal(await axis(), 'Écart à #5 (s) ▲ derrière / ▼ devant');
  assert.equal(await page.textContent('#legendrow .lg-lead'), `Référence : #5 ${demo.bikes.find((bike) => bike.number === 5).team}`);
  await page.click('#opts .vw-chk:has-text("Inverser")');
  assert.equal(await axis(), 'Écart à #5 (s) ▼ derrière / ▲ devant');
  await page.click('#viewtabs .vtab[data-v="bestsectors"]');
  assert.equal(await page.inputValue('#opts .vw-ref'), '5');
  // A theme switch recolours the series.
  await page.click('#viewtabs .vtab[data-v="positions"]');
  const colour = () => page.evaluate(() => Chart.getChart('chart').data.datasets[0].borderColor);
  const dark = await colour();
  await page.evaluate(() => document.getElementById('themeLightBtn').click());
  await call(page, 'flush');
  const light = await colour();
  assert.notEqual(light, dark);
  // The chart's series and the legend's swatch show one colour.
  assert.equal(await page.evaluate((hex) => {
    const probe = document.createElement('i');
    probe.style.color = hex;
    document.body.append(probe);
    const same = getComputedStyle(probe).color === getComputedStyle(document.querySelector('#legendrow .lg-sw')).backgroundColor;
    probe.remove();
    return same;
  }, light), true);
  await opened.screenshot('view-positions-light');
  assert.deepEqual(await opened.finish(), []);
});

test('a live batch pushes its laps onto the lines drawn, and an option draws them again', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  const race = runningRace(4 * 3600);
  assert.deepEqual(await call(page, 'loadLive', race.document), { ok: true });
  await call(page, 'select', ['21', '30']);
  await page.click('#viewtabs .vtab[data-v="pace"]');
  const lines = () => page.evaluate(() => {
    const sets = Chart.getChart('chart').data.datasets.filter((set) => !set.helper);
    window.__held ??= sets.map((set) => set.data);
    return sets.map((set, i) => ({ same: set.data === window.__held[i], laps: set.data.length, radius: set.pointRadius,
      shades: Array.isArray(set.pointBackgroundColor) }));
  });
  const before = await lines();
  await call(page, 'applyLive', race.batch);
  const after = await lines();
  assert.equal(after.length, 2);
  for (const [i, line] of after.entries()) {
    assert.equal(line.same, true, 'the series grew in place');
    assert.ok(line.laps > before[i].laps, 'with the new laps');
    // A long line is drawn without its points, a short one with each in its rider's shade.
    assert.deepEqual([line.radius, line.shades], line.laps > 150 ? [0, false] : [1.5, true]);
  }
  // A poll in which only other bikes crossed the line leaves the chart as it was drawn:
  // Chart.js lays every point out again on each update, so that would cost the whole race.
  const within = (from) => demo.cols.race.map((race) => race > from && race <= from + 5);
  const ours = (taken) => taken.some((kept, k) => kept && ['21', '30'].includes(String(demo.cols.n[k])));
  let from = 4 * 3600 + 300;
  while (!within(from).some(Boolean) || ours(within(from))) from += 5;
  const others = within(from);
  await page.evaluate(() => {
    const chart = Chart.getChart('chart');
    const update = chart.update.bind(chart);
    window.__updates = 0;
    chart.update = (...args) => { window.__updates += 1; return update(...args); };
  });
  await call(page, 'applyLive', { cols: Object.fromEntries(Object.entries(demo.cols).map(([key, column]) => [key, column.filter((_, k) => others[k])])) });
  assert.equal(await page.evaluate(() => window.__updates), 0, 'nothing new on these lines, no drawing');
  await page.click('#opts .vw-chk:has-text("Exclure in/out")');
  assert.equal(await page.evaluate(() => window.__updates), 1, 'an option draws at once');
  const redrawn = await lines();
  assert.ok(redrawn.every((line, i) => !line.same && line.laps === after[i].laps), 'the laps drawn again, all of them');
  assert.deepEqual(await opened.finish(), []);
});

test('a live batch redraws the same chart, keeping the zoom and the table scroll', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  const race = runningRace(4 * 3600);
  assert.deepEqual(await call(page, 'loadLive', race.document), { ok: true });
  await call(page, 'select', ['21', '30']);
  await page.click('#viewtabs .vtab[data-v="pace"]');
  const box = await page.locator('#chart').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let notch = 0; notch < 3; notch += 1) await page.mouse.wheel(0, -100);
  const before = await page.evaluate(() => {
    const chart = Chart.getChart('chart');
    window.__chart = chart;
    return { min: chart.scales.x.min, max: chart.scales.x.max, laps: chart.data.datasets[0].data.length };
  });
  assert.ok(before.max - before.min < 80, `zoomed in: ${JSON.stringify(before)}`);
  await call(page, 'applyLive', race.batch);
  const after = await page.evaluate(() => {
    const chart = Chart.getChart('chart');
    return { same: chart === window.__chart, min: chart.scales.x.min, max: chart.scales.x.max, laps: chart.data.datasets[0].data.length };
  });
  assert.equal(after.same, true, 'updated in place');
  assert.deepEqual([after.min, after.max], [before.min, before.max], 'the zoom stays');
  assert.ok(after.laps > before.laps, 'the new laps are drawn');
  await page.dblclick('#chart');
  assert.ok(await page.evaluate(() => Chart.getChart('chart').scales.x.min) <= 1, 'a double click shows the whole race');

  // While the race runs, the race plan projects the stops still to come.
  await page.click('#viewtabs .vtab[data-v="stratoverview"]');
  assert.ok(await page.locator('#stratOverviewWrap .so-proj').count() >= 4);
  await opened.screenshot('view-stratoverview-live');

  // A table scrolled down stays where it was.
  await call(page, 'select', race.document.bikes.map((bike) => String(bike.number)));
  await page.click('#viewtabs .vtab[data-v="bestsectors"]');
  await page.evaluate(() => { document.getElementById('bestSectorsWrap').scrollTop = 300; });
  await call(page, 'applyLive', runningRace(4 * 3600 + 300).batch);
  assert.equal(await page.evaluate(() => document.getElementById('bestSectorsWrap').scrollTop), 300);
  assert.deepEqual(await opened.finish(), []);
});

test('"◀" gives the whole width to the analysis, the chart included', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await call(page, 'loadFile', demo);
  await call(page, 'select', ['21', '30']);
  await page.click('#viewtabs .vtab[data-v="positions"]');
  const widths = () => page.evaluate(() => ({
    canvas: Math.round(document.getElementById('chart').getBoundingClientRect().width),
    host: Math.round(document.querySelector('.chartwrap .canvas-host').getBoundingClientRect().width),
    shell: Math.round(document.querySelector('.shell').getBoundingClientRect().width),
  }));
  const side = await widths();
  assert.ok(side.canvas < side.shell * 0.7, JSON.stringify(side));
  await page.click('.viewtabs-header [data-act^="togglePanel"]');
  await page.waitForFunction(() => Math.abs(document.getElementById('chart').getBoundingClientRect().width
    - document.querySelector('.shell').getBoundingClientRect().width) < 2);
  const full = await widths();
  assert.equal(full.canvas, full.host);
  assert.ok(Math.abs(full.canvas - full.shell) < 2, JSON.stringify(full));
  await opened.screenshot('view-full-width');

  // A view in a container of its own draws there, and lets go once the container goes.
  await call(page, 'mount', 'positions');
  const widget = () => page.evaluate(() => {
    const canvas = document.querySelector('#widgetBox canvas');
    return canvas && Chart.getChart(canvas) ? Chart.getChart(canvas).data.datasets.length : null;
  });
  assert.equal(await widget(), 2);
  await call(page, 'select', ['21', '30', '73']);
  assert.equal(await widget(), 3);
  const canvas = await page.evaluateHandle(() => document.querySelector('#widgetBox canvas'));
  await page.evaluate(() => document.getElementById('widgetBox').remove());
  await call(page, 'select', ['21']);
  assert.equal(await page.evaluate((node) => Chart.getChart(node) ?? null, canvas), null, 'released with its container');
  assert.deepEqual(await opened.finish(), []);
});

test('the tab order survives a reload, without unknown views and with the missing ones at the end', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  const tabs = () => page.$$eval('#viewtabs .vtab:not([hidden])', (list) => list.map((tab) => tab.dataset.v));
  assert.deepEqual(await tabs(), [...VIEWS, ...LATER_VIEWS]);
  await page.evaluate(() => localStorage.setItem('qv.viewOrder', JSON.stringify(
    ['gap', 'pace', 'retired', 'stratoverview', 'driveravg', 'drivers', 'bestsectors', 'bestspeed'])));
  await page.reload();
  const saved = ['gap', 'pace', 'stratoverview', 'driveravg', 'drivers', 'bestsectors', 'bestspeed', 'positions', ...LATER_VIEWS];
  assert.deepEqual(await tabs(), saved);
  assert.equal(await call(page, 'active'), 'gap', 'the first tab is shown at start');
  await call(page, 'loadFile', demo);

  // Dragging "Positions" onto "Écart au leader" puts it first, and that is saved.
  const from = await page.locator('#viewtabs .vtab[data-v="positions"]').boundingBox();
  const to = await page.locator('#viewtabs .vtab[data-v="gap"]').boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x - 20, from.y + 5, { steps: 4 });
  assert.equal(await page.evaluate(() => document.querySelector('.vtab-dragging')?.dataset.v), 'positions');
  await page.mouse.move(to.x + 4, to.y + 5, { steps: 6 });
  await page.mouse.up();
  const dragged = ['positions', ...saved.filter((id) => id !== 'positions')];
  assert.deepEqual(await tabs(), dragged);
  assert.equal(await call(page, 'active'), 'gap', 'a drag is not a click');
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('qv.viewOrder'))), dragged);

  // A national series' session offers three views, and leaves the order alone.
  const national = { race: { name: 'Course', session_type: 'race' }, source: 'fsbk', bikes: [{ number: 7, team: 'Alpha', drivers: ['NOM Prénom'] }],
    cols: { n: [7, 7], lap: [1, 2], t: [90.5, 90.1], i1: [30, 30], i2: [30, 30], i3: [30.5, 30.1] } };
  await call(page, 'loadFile', national);
  assert.deepEqual(await tabs(), ['driveravg', 'bestsectors', 'history']);
  assert.equal(await call(page, 'active'), 'driveravg');
  await call(page, 'loadFile', demo);
  assert.deepEqual(await tabs(), dragged, "the championship's session offers every view again");
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('qv.viewOrder'))), dragged);

  // F1 asks the help for the chapter of the view on screen; English relabels the tabs.
  await page.evaluate(() => _helpKey());
  await page.waitForFunction(() => window.__fixture.helpAsked().length > 0);
  assert.deepEqual(await call(page, 'helpAsked'), ['/docs/fr/11-8-les-vues-onglets-d-analyse.html']);
  await page.evaluate(() => document.getElementById('welLangEn').click());
  await call(page, 'flush');
  assert.equal(await page.textContent('#viewtabs .vtab[data-v="positions"]'), 'Positions');
  assert.equal(await page.textContent('#viewtabs .vtab[data-v="gap"]'), 'Gap to leader');
  assert.deepEqual(await opened.finish(), []);
});

test('the chosen view\u2019s tab scrolls into the row, and its table\u2019s figures and headings line up right in monospace', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await page.setViewportSize({ width: 1200, height: 700 });
  await call(page, 'loadFile', demo);
  await call(page, 'select', ['21', '30']);
  const inRow = (id) => page.evaluate((view) => {
    const row = document.getElementById('viewtabs').getBoundingClientRect();
    const tab = document.querySelector(`#viewtabs .vtab[data-v="${view}"]`).getBoundingClientRect();
    return tab.left >= row.left - 0.5 && tab.right <= row.right + 0.5;
  }, id);
  // Chosen from elsewhere than its tab (a shortcut, a profile, the palette): the last
  // tab, then back to the first; the row is narrower than its tabs at this size.
  assert.equal(await page.$eval('#viewtabs', (row) => row.scrollWidth > row.clientWidth), true);
  for (const id of ['history', 'fuel', 'stratoverview']) {
    await call(page, 'show', id);
    assert.equal(await inRow(id), true, id);
  }
  await call(page, 'show', 'topchrono');
  const columns = await page.$eval('#topChronoWrap table', (table) => [...table.tHead.rows[0].cells].map((th, i) => {
    const td = table.tBodies[0].rows[0].cells[i];
    const align = (node) => getComputedStyle(node).textAlign.replace('start', 'left');
    return [th.textContent, align(th), align(td), /^"?IBM Plex Mono/.test(getComputedStyle(td).fontFamily)];
  }));
  // [heading, its side, the figure's side, monospace]
  assert.deepEqual(columns.filter(([heading]) => ['#', 'ÉQUIPE', 'TOUR', 'TEMPS', 'S1', 'S4'].includes(heading)), [
    ['#', 'right', 'right', true], ['ÉQUIPE', 'left', 'left', false], ['TOUR', 'right', 'right', true],
    ['TEMPS', 'right', 'right', true], ['S1', 'right', 'right', true], ['S4', 'right', 'right', true],
  ]);
  await opened.screenshot('view-topchrono-1200x700');
  assert.deepEqual(await opened.finish(), []);
});
