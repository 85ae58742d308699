// The floating panels in the real page: dragged and resized at 1280 px and at 1000 px
// (where the page's zoom changes the coordinates), one layout per workspace kept across a
// reload, clamped into a smaller window, a dialog still above them after a thousand
// raises; the race log's quick entries, free note, deletion and export; a detached
// panel's window, which takes state from the main window only.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationSession } from '../../../tools/race_fixtures/index.mjs';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard();
const DEMO = demonstrationSession();
const fixture = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);
const act = (page, name) => page.evaluate((handler) => document.querySelector(`[data-act="${handler}"]`).click(), name);
const boxOf = (page, selector) => page.$eval(selector, (node) => {
  const box = node.getBoundingClientRect();
  return { x: Math.round(box.left), y: Math.round(box.top), w: Math.round(box.width), h: Math.round(box.height) };
});

async function dragBy(page, selector, dx, dy) {
  const bar = await boxOf(page, selector);
  const start = { x: bar.x + 30, y: bar.y + bar.h / 2 };
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + dx / 2, start.y + dy / 2, { steps: 3 });
  await page.mouse.move(start.x + dx, start.y + dy, { steps: 3 });
  await page.mouse.up();
}

test('panels follow the pointer at 1280 and 1000 px, resize from their corner, and keep one layout per workspace', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await fixture(page, 'loadSession', DEMO);
  await fixture(page, 'select', ['30', '12']);
  for (const width of [1280, 1000]) {
    await page.setViewportSize({ width, height: 800 });
    await act(page, 'toggleIntFloat');
    await page.waitForSelector('#intFloat.open');
    const before = await boxOf(page, '#intFloat');
    await dragBy(page, '#intFloatBar', -120, 60);
    const after = await boxOf(page, '#intFloat');
    // On screen the panel moved as far as the pointer, whatever the zoom.
    assert.ok(Math.abs(after.x - before.x + 120) <= 2 && Math.abs(after.y - before.y - 60) <= 2, `${width}: ${JSON.stringify([before, after])}`);
    await opened.screenshot(`panels-drag-${width}`);
    await act(page, 'toggleIntFloat');
  }
  await page.setViewportSize({ width: 1280, height: 800 });
  // The figures of the reference bike (the first selected).
  await act(page, 'toggleIntFloat');
  assert.equal(await page.textContent('#intBikeBadge'), '#30');
  assert.notEqual(await page.textContent('#intLeaderVal'), '');
  // Resize from the corner.
  await act(page, 'toggleMapFloat');
  await page.waitForSelector('#mapFloat.open');
  const map = await boxOf(page, '#mapFloat');
  await page.mouse.move(map.x + map.w - 3, map.y + map.h - 3);
  await page.mouse.down();
  await page.mouse.move(map.x + map.w + 60, map.y + map.h + 40, { steps: 4 });
  await page.mouse.up();
  const grown = await boxOf(page, '#mapFloat');
  assert.ok(grown.w > map.w + 40 && grown.h > map.h + 20, JSON.stringify([map, grown]));
  assert.equal(await page.$$eval('#mapDotsGroup .map-dot', (dots) => dots.length), 2, 'a dot per selected bike');
  assert.equal(await page.$$eval('#mapDotsGroup .map-dot-ref', (dots) => dots.map((dot) => dot.dataset.bike).join()), '30');
  await dragBy(page, '#mapFloatBar', -200, 80);
  const courseMap = await boxOf(page, '#mapFloat');
  // The dashboard has its own records: the map is closed there until opened, and moving it there leaves the race's.
  await fixture(page, 'switchSpace', 'dash');
  assert.equal(await page.isVisible('#mapFloat'), false);
  await act(page, 'toggleMapFloat');
  await dragBy(page, '#mapFloatBar', 150, 100);
  const dashMap = await boxOf(page, '#mapFloat');
  await fixture(page, 'switchSpace', 'stock');
  assert.equal(await page.isVisible('#mapFloat'), false, 'hidden in the stock workspace');
  await fixture(page, 'switchSpace', 'course');
  assert.deepEqual(await boxOf(page, '#mapFloat'), courseMap, 'hidden by a workspace is not closed, and the race workspace kept its place');
  await page.waitForFunction(() => window.__fixture.setting('floatLayout')?.dash?.mapFloat);
  await page.reload();
  await fixture(page, 'loadSession', DEMO);
  assert.deepEqual(await boxOf(page, '#mapFloat'), courseMap, 'kept across a reload');
  await fixture(page, 'switchSpace', 'dash');
  assert.deepEqual(await boxOf(page, '#mapFloat'), dashMap);
  await fixture(page, 'switchSpace', 'course');
  // A smaller window brings the panels back inside it.
  await page.setViewportSize({ width: 700, height: 500 });
  const clamped = await boxOf(page, '#mapFloat');
  assert.ok(clamped.x >= 0 && clamped.y >= 0 && clamped.x + clamped.w <= 700 && clamped.y + clamped.h <= 500, JSON.stringify(clamped));
  assert.deepEqual(await opened.finish(), []);
});

test('a dialog stays above the panels after a thousand raises', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await page.setViewportSize({ width: 1280, height: 800 });
  for (const name of ['toggleIntFloat', 'toggleMapFloat', 'togglePaceFloat', 'toggleFuelFloat', 'toggleJournalFloat']) await act(page, name);
  await page.evaluate(() => {
    const ids = ['intFloat', 'mapFloat', 'paceFloat', 'fuelFloat', 'journalFloat'];
    for (let i = 0; i < 1000; i += 1) document.getElementById(ids[i % 5]).dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
  });
  const zs = await page.$$eval('.float-panel.open', (panels) => panels.map((panel) => Number(getComputedStyle(panel).zIndex)));
  assert.ok(zs.every((z) => z >= 500 && z < 600), String(zs));
  await act(page, 'openSettings');
  await page.waitForSelector('#settingsModal.open');
  const covered = await page.evaluate(() => ['intFloat', 'mapFloat', 'journalFloat'].map((id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.closest('#settingsModal') !== null;
  }));
  assert.deepEqual(covered, [true, true, true]);
  await opened.screenshot('panels-under-dialog');
  assert.deepEqual(await opened.finish(), []);
});

test('the race log: quick entries at the session\'s time, a free note in the panel, deletion by id, the text export', async () => {
  const opened = await openPage(suite.browser, suite.site.url, {
    freshStorage: true, answers: { save_json_file: { value: true } },
  });
  const { page } = opened;
  page.on('dialog', (dialog) => {
    opened.problems.push(`a browser dialog: ${dialog.type()}`);
    dialog.dismiss();
  });
  await act(page, 'toggleJournalFloat');
  // Behind the welcome screen, before any session.
  await page.evaluate(() => document.querySelector('#journalFloat [data-jrkey="jr_rain"]').click());
  await page.waitForSelector('.toast:has-text("Aucune séance chargée")');
  assert.equal(await page.$$eval('#journalList .jr-entry', (entries) => entries.length), 0, 'no session: a toast, nothing written');
  await fixture(page, 'loadSession', DEMO);
  await page.click('#journalFloat [data-jrkey="jr_sc"]');
  await page.click('#journalFloat [data-act="jrNote"]');
  await page.fill('#jrNoteInput', 'Pneus <b>froids</b>');
  await page.press('#jrNoteInput', 'Enter');
  await page.waitForFunction(() => document.querySelectorAll('#journalList .jr-entry').length === 2);
  const rows = await page.$$eval('#journalList .jr-entry', (entries) => entries.map((entry) => [entry.querySelector('.jr-icon').textContent, entry.querySelector('.jr-text').textContent]));
  assert.deepEqual(rows.map((row) => row[1]).sort(), ['Pneus <b>froids</b>', 'Safety Car']);
  const stamped = await page.evaluate(() => window.__fixture.sessionTime());
  const times = await page.$$eval('#journalList .jr-time', (cells) => cells.map((cell) => cell.textContent));
  assert.ok(times.every((text) => /^\d\d:\d\d:\d\d$/.test(text)), String(times));
  assert.ok(stamped > 0);
  await opened.screenshot('panels-journal');
  await page.click('#journalList .jr-entry:has-text("Safety Car") .jr-del');
  await page.waitForFunction(() => document.querySelectorAll('#journalList .jr-entry').length === 1);
  await act(page, 'exportJournal');
  await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'save_json_file'));
  const saved = (await opened.calls()).find((call) => call.name === 'save_json_file');
  assert.match(saved.args.defaultName, /^journal.*\.txt$/);
  assert.match(saved.args.content, /^Journal de course/);
  assert.match(saved.args.content, /\d\d:\d\d:\d\d {2}💬 {2}Pneus <b>froids<\/b>\n$/);
  assert.doesNotMatch(saved.args.content, /Safety Car/);
  assert.deepEqual(await opened.finish(), []);
});

test('a detached panel\'s window: widget mode without zoom, "ready" to main, state taken from main only', async () => {
  const url = `${suite.site.url}?window=w_intFloat`;
  const opened = await openPage(suite.browser, url, { freshStorage: true, answers: { 'plugin:event|emit_to': { value: null }, 'plugin:event|listen': { value: 1 } } });
  const { page } = opened;
  await page.setViewportSize({ width: 230, height: 260 });
  assert.equal(await page.evaluate(() => document.body.classList.contains('widget-mode')), true);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).zoom), '1');
  assert.equal(await page.isVisible('#intFloat.widget-full'), true);
  // The panel fills its window, whatever place it has in the main window.
  assert.deepEqual(await page.evaluate(() => {
    const box = document.getElementById('intFloat').getBoundingClientRect();
    return [box.left, box.top, box.width, box.height];
  }), [0, 0, 230, 260]);
  await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'plugin:event|emit_to' && call.args.payload?.kind === 'ready'));
  const document = { ...DEMO };
  const full = { kind: 'full', seq: 4, document, selection: { bikes: ['30'], reference: null, pinned: [] }, clock: null };
  // A window posing as main, or a message with no sender, is ignored.
  await page.evaluate((message) => {
    window.__qvFake.emit('qv-window-feed', message, { window: 'w_mirror', origin: location.origin });
    window.__qvFake.emit('qv-window-feed', message);
  }, full);
  assert.equal(await fixture(page, 'session'), 0);
  await page.evaluate((message) => window.__qvFake.emit('qv-window-feed', message, { window: 'main', origin: location.origin }), full);
  await page.waitForFunction(() => document.getElementById('intBikeBadge').textContent === '#30');
  assert.equal(await fixture(page, 'feed'), 'window');
  // Only the panel draws: the page's hidden tower and filter bar stay empty.
  assert.deepEqual(await page.evaluate(() => ['#towerBody tr', '#filterNumMenu *']
    .map((selector) => document.querySelectorAll(selector).length)), [0, 0]);
  // A delta out of turn asks for the whole state again.
  const asked = (await opened.calls()).filter((call) => call.args?.payload?.kind === 'ready').length;
  await page.evaluate(() => window.__qvFake.emit('qv-window-feed', { kind: 'delta', seq: 9, batch: {} }, { window: 'main', origin: location.origin }));
  await page.waitForFunction((count) => window.__qvFake.calls.filter((call) => call.args?.payload?.kind === 'ready').length > count, asked);
  await opened.screenshot('panels-detached-intervals');
  assert.deepEqual(await opened.finish(), []);
});
