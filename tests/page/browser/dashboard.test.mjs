// The free dashboard over the demonstration: every widget of the catalogue renders,
// boxes come back exactly after a resize, presets and saved profiles fit the board at
// 1600 × 960 and 1200 × 700, the notepad's text outlives reset, page deletion and
// profiles, the next-stop target is typed in the widget and read by the lap target,
// and the toolbar's order, arrange and reset do their jobs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard({ entry: path.resolve('tests/page/browser/fixtures/widgets_fixture.js') });
const demo = JSON.parse(fs.readFileSync(path.resolve('src/lib/commands/demo_session.json'), 'utf8'));
const call = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);

// The demonstration cut at four hours, as a live race still running.
function runningRace(seconds = 4 * 3600) {
  const keep = demo.cols.race.map((race, k) => (race === null ? demo.cols.lap[k] === 0 : race <= seconds));
  const cols = Object.fromEntries(Object.entries(demo.cols).map(([key, column]) => [key, column.filter((_, k) => keep[k])]));
  return { ...demo, race: { ...demo.race, flag: 'GREEN', remaining: '04:00:00', elapsed: '04:00:00' }, cols };
}

// The widgets on screen: their boxes in pixels, and the board's.
const boxes = (page, board = '#dashBoard') => page.evaluate((selector) => {
  const area = document.querySelector(selector).getBoundingClientRect();
  return {
    board: { left: area.left, top: area.top, width: area.width, height: area.height },
    widgets: [...document.querySelectorAll(`${selector} .dash-widget`)].map((node) => {
      const rect = node.getBoundingClientRect();
      return { kind: node.dataset.kind, left: rect.left, top: rect.top, width: rect.width, height: rect.height };
    }),
  };
}, board);

function assertFits({ board, widgets }, label, { overlap = false } = {}) {
  assert.ok(widgets.length > 0, `${label}: widgets shown`);
  for (const box of widgets) {
    assert.ok(box.width >= 179 && box.height >= 99, `${label}: ${box.kind} keeps the minimum size (${box.width}×${box.height})`);
    assert.ok(box.left >= board.left - 0.5 && box.top >= board.top - 0.5 && box.left + box.width <= board.left + board.width + 0.5
      && box.top + box.height <= board.top + board.height + 0.5, `${label}: ${box.kind} inside the board`);
  }
  if (overlap) return;
  for (let i = 0; i < widgets.length; i += 1) {
    for (let j = i + 1; j < widgets.length; j += 1) {
      const [a, b] = [widgets[i], widgets[j]];
      const apart = a.left + a.width <= b.left + 0.5 || b.left + b.width <= a.left + 0.5 || a.top + a.height <= b.top + 0.5 || b.top + b.height <= a.top + 0.5;
      assert.ok(apart, `${label}: ${a.kind} and ${b.kind} do not overlap`);
    }
  }
}

async function opened(viewport = { width: 1600, height: 960 }) {
  const page = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  await page.page.setViewportSize(viewport);
  await call(page.page, 'loadLive', runningRace());
  return page;
}

test('every widget of the catalogue renders with the demonstration; the panels show only once some feature serves them', async () => {
  const session = await opened();
  const { page } = session;
  await call(page, 'space', 'dash');
  await page.click('#spaceDash .dash-toolbar [data-actcap="toggleDwPicker"]');
  const offered = await page.$$eval('#dwPickerMenu button[data-kind]', (nodes) => nodes.map((node) => [node.dataset.kind, node.dataset.option ?? null]));
  const kinds = offered.map(([kind]) => kind);
  for (const kind of ['info', 'clock', 'messages', 'standings', 'mini', 'compare', 'laptimes', 'laphistory', 'summary', 'champpoints', 'advisor', 'stintplan', 'projection', 'nextstop', 'pitanalysis', 'notes', 'review', 'bike']) {
    assert.ok(kinds.includes(kind), `the menu offers ${kind}`);
  }
  assert.equal(offered.filter(([kind]) => kind === 'bike').length, demo.bikes.length, 'one bike card per team');
  // The search filters every group at once.
  await page.fill('#dwPickerMenu .dw-search', 'moto');
  const filtered = await page.$$eval('#dwPickerMenu button[data-kind]', (nodes) => nodes.map((node) => node.textContent));
  assert.ok(filtered.length > 0 && filtered.every((text) => /moto/i.test(text)), filtered.join(' | '));
  await page.keyboard.press('Escape');

  // Each kind on a page of its own board, in turns of six.
  const unique = [...new Map(offered.map(([kind, option]) => [kind, option])).entries()];
  for (let i = 0; i < unique.length; i += 6) {
    await page.click('#dashPageTabs [data-dw="page-add"]');
    for (const [kind, option] of unique.slice(i, i + 6)) await call(page, 'add', kind, option, 'dash');
    await call(page, 'settle');
    const bodies = await page.$$eval('#dashBoard .dash-widget', (nodes) => nodes.map((node) => [node.dataset.kind, node.querySelector('.dw-body').textContent.trim().length + node.querySelectorAll('.dw-body canvas, .dw-body table, .dw-body textarea').length]));
    for (const [kind, size] of bodies) assert.ok(size > 0, `${kind} shows something`);
    await session.screenshot(`dashboard-widgets-${i / 6 + 1}`);
  }
  // Only the visible page's widgets are in the document.
  const perPage = await page.$$eval('#dashBoard .dash-widget', (nodes) => nodes.length);
  assert.ok(perPage <= 6);
  assert.deepEqual((await session.finish()).filter((line) => !line.includes('favicon')), []);
});

test('resizing 1600 → 1200 → 1600 restores every box; ≡ Ordre reorders and ⊞ Ranger lays out in that order; ↺ closes them', async () => {
  const session = await opened();
  const { page } = session;
  await call(page, 'space', 'dash');
  for (const kind of ['standings', 'clock', 'summary', 'notes', 'mini']) await call(page, 'add', kind, kind === 'mini' ? '10' : null, 'dash');
  // A drag by the title bar snaps to the grid.
  const bar = page.locator('#dashBoard .dash-widget[data-kind="clock"] .dw-bar');
  const start = await bar.boundingBox();
  await page.mouse.move(start.x + 40, start.y + 8);
  await page.mouse.down();
  await page.mouse.move(start.x + 40 + 123, start.y + 8 + 57, { steps: 4 });
  await page.mouse.up();
  const before = await boxes(page);
  const clock = before.widgets.find((box) => box.kind === 'clock');
  assert.equal((clock.left - before.board.left) % 10, 0, 'snapped to the grid');
  await page.setViewportSize({ width: 1200, height: 700 });
  await call(page, 'settle');
  const small = await boxes(page);
  for (const box of small.widgets) assert.ok(box.left + box.width <= small.board.left + small.board.width + 0.5, `${box.kind} inside at 1200`);
  await page.setViewportSize({ width: 1600, height: 960 });
  await call(page, 'settle');
  assert.deepEqual(await boxes(page), before, 'every box exactly where it was');

  // ≡ Ordre: the clock first; ⊞ Ranger puts it top left.
  await page.click('#spaceDash [data-actcap="toggleDwOrder"]');
  const order = async () => page.$$eval('#dwOrderPanel li span', (nodes) => nodes.map((node) => node.textContent));
  assert.equal((await order()).length, 5);
  await page.locator('#dwOrderPanel li').nth(1).locator('[data-dw="up"]').click();
  // The list is drawn again after the move (bounded wait on a loaded machine).
  await page.waitForFunction(() => /Horloge/.test(document.querySelector('#dwOrderPanel li span')?.textContent ?? ''), null, { timeout: 5000 }).catch(() => {});
  assert.match((await order())[0], /Horloge/);
  await page.keyboard.press('Escape');
  await page.click('#spaceDash [data-act="arrangeDashWidgets"]');
  await call(page, 'settle');
  const arranged = await boxes(page);
  assertFits(arranged, 'arranged');
  const first = arranged.widgets.reduce((best, box) => (box.top + box.left < best.top + best.left ? box : best));
  assert.equal(first.kind, 'clock');
  await session.screenshot('dashboard-arranged');
  await page.click('#spaceDash [data-act="resetDashLayout"]');
  assert.equal(await page.locator('#dashBoard .dash-widget').count(), 0);
  assert.deepEqual(await session.finish(), []);
});

for (const viewport of [{ width: 1600, height: 960 }, { width: 1200, height: 700 }]) {
  test(`each preset fits the dashboard and the race workspace at ${viewport.width} × ${viewport.height}`, async () => {
    const session = await opened(viewport);
    const { page } = session;
    for (const preset of ['manager', 'expert', 'pitboard', 'mechanic']) {
      await call(page, 'applyProfile', preset);
      const expectedSpace = { manager: 'course', expert: 'course', pitboard: 'dash', mechanic: 'stock' }[preset];
      assert.equal(await call(page, 'setting', 'workspace'), expectedSpace, preset);
      await call(page, 'space', 'dash');
      const dash = await boxes(page);
      assertFits(dash, `${preset} dashboard`);
      assert.equal(dash.widgets[0].kind, preset === 'pitboard' ? 'mini' : 'standings');
      assert.ok(Math.abs(dash.widgets[0].width - dash.board.width * (2 / 3)) < 10, `${preset}: the main widget takes two thirds (${dash.widgets[0].width} of ${dash.board.width})`);
      await call(page, 'space', 'course');
      const course = await boxes(page, '#courseBoard');
      assertFits(course, `${preset} race workspace`);
      assert.ok(course.widgets.length <= 2);
      for (const box of course.widgets) assert.ok(box.left > course.board.width / 2 && box.top > course.board.top + course.board.height / 2, `${preset}: grouped bottom right`);
      await session.screenshot(`preset-${preset}-${viewport.width}`);
    }
    assert.deepEqual(await session.finish(), []);
  });
}

test('a profile saved at 1600 × 960 stays inside the board at 1200 × 700; the notepad outlives reset, page deletion and profiles', async () => {
  const session = await opened();
  const { page } = session;
  await call(page, 'applyProfile', 'expert');
  await call(page, 'space', 'dash');
  await call(page, 'add', 'notes', null, 'dash');
  await page.fill('#dashBoard .dw-notes', 'Pneus pluie prêts · relais 7 pour Xavi');
  const atSave = await boxes(page);
  await page.click('#moreBtn');
  await page.click('[data-pf="save-new"]');
  await page.fill('[data-pf="name"]', 'Nuit');
  await page.click('[data-pf="name-ok"]');
  const saved = await call(page, 'setting', 'roleProfiles');
  const mine = saved.custom.find((profile) => profile.name === 'Nuit');
  assert.ok(mine && saved.last === mine.id);
  for (const key of ['theme', 'lang', 'apiKey', 'slowLapThreshold']) assert.equal(key in mine.values, false, `a profile never holds ${key}`);
  await page.keyboard.press('Escape');

  // Elsewhere and smaller: the saved layout keeps inside.
  await page.click('#spaceDash [data-act="resetDashLayout"]');
  await call(page, 'applyProfile', 'pitboard');
  await page.setViewportSize({ width: 1200, height: 700 });
  await call(page, 'applyProfile', mine.id);
  await call(page, 'space', 'dash');
  // As the user left it (the notepad over the standings), only scaled.
  const later = await boxes(page);
  assertFits(later, 'saved profile at 1200', { overlap: true });
  later.widgets.forEach((box, i) => {
    const was = atSave.widgets[i];
    assert.equal(box.kind, was.kind);
    assert.ok(Math.abs((box.left - later.board.left) / later.board.width - (was.left - atSave.board.left) / atSave.board.width) < 0.01, `${box.kind} keeps its relative place`);
  });
  assert.equal(await page.inputValue('#dashBoard .dw-notes'), 'Pneus pluie prêts · relais 7 pour Xavi', 'the note survived reset and two profiles');

  // A page deleted with its notepad: the text comes back in the next one.
  await page.click('#dashPageTabs [data-dw="page-add"]');
  await call(page, 'add', 'notes', null, 'dash');
  await page.locator('#dashPageTabs .dash-tab.on [data-dw="page-del"]').click();
  await page.click('.confirm-box .mbtn.primary');
  await call(page, 'add', 'notes', null, 'dash');
  assert.equal(await page.inputValue('#dashBoard .dash-widget:last-child .dw-notes'), 'Pneus pluie prêts · relais 7 pour Xavi');

  // A preset saved shows "•"; "↺" takes it back.
  await call(page, 'applyProfile', 'manager');
  await page.click('#moreBtn');
  // The menu is drawn again with the next frame: wait for it, bounded.
  const marked = (wanted) => page.waitForFunction((mark) => document.querySelector('[data-profile="manager"]')?.textContent.includes('•') === mark, wanted, { timeout: 5000 });
  await page.click('[data-pf="save"]');
  await marked(true);
  assert.match(await page.textContent('[data-profile="manager"]'), /•/);
  await page.click('[data-pf="reset"]');
  await marked(false);
  assert.doesNotMatch(await page.textContent('[data-profile="manager"]'), /•/);
  assert.deepEqual(await session.finish(), []);
});

test('"⛽ Prochain arrêt" takes its laps per tank in the widget, 1 to 60, and the lap target reads it', async () => {
  const session = await opened();
  const { page } = session;
  await call(page, 'select', ['21']);
  await call(page, 'space', 'dash');
  await call(page, 'add', 'nextstop', null, 'dash');
  const widget = page.locator('#dashBoard .dash-widget[data-kind="nextstop"]');
  await widget.locator('[data-dw="next"]').click();
  for (const typed of ['0', '61', '2.5']) {
    await widget.locator('[data-dw="target"]').fill(typed);
    await widget.locator('[data-dw="target-set"]').click();
    assert.match(await widget.textContent(), /nombre entier de 1 à 60/, typed);
  }
  assert.deepEqual(await call(page, 'setting', 'stintTargets'), {});
  await widget.locator('[data-dw="target"]').fill('12');
  await widget.locator('[data-dw="target-set"]').click();
  assert.deepEqual(await call(page, 'setting', 'stintTargets'), { 21: 12 });
  assert.match(await widget.textContent(), /#21 · Tours par plein 12 ✎/);
  // The tower's gauge of that bike reads the same target.
  await call(page, 'space', 'course');
  const gauge = await page.locator('#towerBody tr[data-bike="21"] [data-col="col-stint"]').textContent();
  assert.match(gauge, /\/\s*12/);
  // A bike card of a bike this session does not have says so.
  await call(page, 'space', 'dash');
  await call(page, 'add', 'bike', '999', 'dash');
  assert.match(await page.textContent('#dashBoard .dash-widget[data-kind="bike"] .dw-body'), /La moto #999 n’est pas dans cette séance/);
  assert.deepEqual(await session.finish(), []);
});
