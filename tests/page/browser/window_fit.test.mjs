// The page in the smallest window the program allows and in its usual one, with a
// session shown as a user sees it: nothing wider or taller than the window, a top bar
// whose blocks never run into each other, dialogs that fit and stay clear of the
// demonstration's banner, and the demonstration's watermark clear of the chart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { demonstrationText, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard({ entry: path.resolve('tests/page/browser/fixtures/views_fixture.js') });
const RACE = makeRace({ hours: 8, count: 50 });
const call = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);

// Boxes in the window's own coordinates, whatever the page's zoom.
function readFit() {
  const root = document.documentElement;
  const box = (node) => node.getBoundingClientRect();
  const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  const shown = [...document.querySelectorAll('.topbar .clock-lbl')].filter((label) => label.checkVisibility());
  const labels = shown.map(box);
  const race = document.querySelector('.clock-race');
  return {
    wider: root.scrollWidth - root.clientWidth,
    taller: root.scrollHeight - root.clientHeight,
    shellToBottom: Math.round(innerHeight - box(document.querySelector('.shell')).bottom),
    barInWindow: [...document.querySelectorAll('.topbar > *, .tb-right > *')].filter((node) => node.checkVisibility())
      .every((node) => box(node).right <= innerWidth + 0.5),
    // Each label's text within its own box, and the boxes apart.
    labelsApart: shown.every((label) => label.scrollWidth <= label.clientWidth + 1)
      && labels.every((a, i) => labels.every((b, j) => i === j || !overlap(a, b))),
    // The session's name is shown whole, or cut at a readable width under a whole
    // label, or not at all.
    raceName: !race.checkVisibility() ? 'hidden' : race.scrollWidth <= race.clientWidth + 0.5
      && (race.lastElementChild.scrollWidth <= race.lastElementChild.clientWidth + 0.5 || box(race).width >= 80),
  };
}

test('at 1600 x 960 and 1200 x 700, in both themes, a file shown fills the window exactly and its bar and dialog fit', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  assert.deepEqual(await call(page, 'loadFile', RACE), { ok: true });
  await call(page, 'select', ['17', '1', '23']);
  assert.equal(await page.isVisible('#snapBadge'), true, 'the frozen session\u2019s badge crowds the bar');
  const cases = [];
  for (const [width, height] of [[1600, 960], [1200, 700]]) {
    for (const theme of ['themeDarkBtn', 'themeLightBtn']) cases.push({ width, height, theme });
  }
  for (const { width, height, theme } of cases) {
    const name = `${width} x ${height}, ${theme}`;
    await page.setViewportSize({ width, height });
    await page.evaluate((id) => document.getElementById(id).click(), theme);
    await call(page, 'show', 'topchrono');
    assert.deepEqual(await page.evaluate(readFit), {
      wider: 0, taller: 0, shellToBottom: 0, barInWindow: true, labelsApart: true, raceName: width > 1400 ? true : 'hidden',
    }, name);
    // The fastest laps keep their last column (the top speed) inside the column.
    assert.ok(await page.$eval('#topChronoWrap', (wrap) => wrap.scrollWidth <= wrap.clientWidth), `${name}: top laps fit`);
    await page.evaluate(() => document.getElementById('settingsBtn').click());
    await page.waitForSelector('#settingsModal.open');
    assert.deepEqual(await page.$eval('#settingsModal .modal', (modal) => ({
      sideways: modal.scrollWidth - modal.clientWidth,
      inWindow: modal.getBoundingClientRect().top >= 0 && modal.getBoundingClientRect().bottom <= innerHeight,
    })), { sideways: 0, inWindow: true }, `${name}: the settings dialog`);
    if (width === 1200) await opened.screenshot(`window-fit-1200x700-${theme === 'themeLightBtn' ? 'light' : 'dark'}`);
    await page.click('#settingsModal [data-act="closeSettings"]');
  }
  assert.deepEqual(await opened.finish(), []);
});

test('during the demonstration a dialog opens below its banner and the chart ends above its watermark', async () => {
  const opened = await openPage(suite.browser, suite.site.url, {
    freshStorage: true,
    answers: { load_demo_data: { value: demonstrationText() }, load_replay_backup: { value: '' } },
  });
  const { page } = opened;
  await page.setViewportSize({ width: 1200, height: 700 });
  await page.click('#welDemoBtn');
  await page.waitForSelector('#demoWatermark');
  await page.waitForFunction(() => document.querySelectorAll('#towerBody tr').length > 40);
  await page.evaluate(() => document.getElementById('replayBtn').click());
  await call(page, 'select', ['1', '5', '7']);
  await call(page, 'show', 'positions');
  const clear = await page.evaluate(() => {
    const mark = document.getElementById('demoWatermark').getBoundingClientRect();
    const chart = document.getElementById('chart').getBoundingClientRect();
    document.getElementById('settingsBtn').click();
    const banner = document.getElementById('demoBanner').getBoundingClientRect();
    // A dialog as tall as the window allows still starts under the banner: its
    // backdrop does.
    const backdrop = document.getElementById('settingsModal').getBoundingClientRect();
    const modal = document.querySelector('#settingsModal .modal').getBoundingClientRect();
    return {
      chartAboveMark: chart.bottom <= mark.top,
      dialogBelowBanner: backdrop.top >= banner.bottom && modal.top >= banner.bottom,
      fits: document.documentElement.scrollHeight === innerHeight,
    };
  });
  assert.deepEqual(clear, { chartAboveMark: true, dialogBelowBanner: true, fits: true });
  await opened.screenshot('window-fit-demonstration-settings');
  assert.deepEqual(await opened.finish(), []);
});
