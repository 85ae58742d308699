// Glance in the real page: every card whole at 1200 × 700 and 1600 × 960 in both themes,
// the cards kept and brought up to date in place, TV mode's scroll reaching the last card
// with a live batch every 5 seconds (on the page's clock, run by the test), Escape and a
// click in TV mode, and the TV window of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationSession } from '../../../tools/race_fixtures/index.mjs';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard();
const DEMO = demonstrationSession();
const fixture = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);

// The demonstration as a live race at `seconds`, and its passings of the next `more` seconds.
function live(seconds) {
  const keep = DEMO.cols.race.map((race, k) => (race === null ? DEMO.cols.lap[k] === 0 : race <= seconds));
  const cut = (wanted) => Object.fromEntries(Object.entries(DEMO.cols).map(([key, column]) => [key, column.filter((_, k) => wanted(k))]));
  return {
    document: { ...DEMO, race: { ...DEMO.race, flag: 'GREEN', remaining: '04:00:00', elapsed: '04:00:00' }, cols: cut((k) => keep[k]) },
    batch: (from, to) => ({ cols: cut((k) => DEMO.cols.race[k] > from && DEMO.cols.race[k] <= to) }),
  };
}

// Each card's box against its content: a card whose content overflows is cut.
const clipped = (page) => page.$$eval('#glanceGrid .gl-card', (cards) => cards
  .filter((card) => card.scrollHeight > card.clientHeight + 1 || card.scrollWidth > card.clientWidth + 1
    || [...card.querySelectorAll('.gl-pos, .gl-num, .gl-last, .gl-gap, .gl-pit-eta, .gl-stint-bar')].some((part) => {
      const box = part.getBoundingClientRect();
      const own = card.getBoundingClientRect();
      return box.right > own.right + 0.5 || box.bottom > own.bottom + 0.5;
    }))
  .map((card) => card.dataset.bike));

test('Glance shows one whole card per bike in standings order, at 1200 × 700 and 1600 × 960, in both themes', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  const race = live(4 * 3600);
  await page.evaluate((document) => window.__fixture.live.load(document), race.document);
  await fixture(page, 'select', ['30']);
  await page.keyboard.press('g');
  await page.waitForSelector('#glanceOverlay.open');
  const order = await page.$$eval('#glanceGrid .gl-card', (cards) => cards.map((card) => card.dataset.bike));
  const towerOrder = await page.$$eval('#towerBody tr', (rows) => rows.map((row) => row.dataset.bike ?? row.querySelector('.bike-num')?.textContent));
  assert.equal(order.length, DEMO.bikes.length);
  assert.deepEqual(order, towerOrder, 'the standings order');
  const first = await page.$eval('#glanceGrid .gl-card', (card) => ({
    pos: card.querySelector('.gl-pos').textContent, top3: card.querySelector('.gl-pos').classList.contains('top3'), gap: card.querySelector('.gl-gap').textContent,
  }));
  assert.deepEqual(first, { pos: '1', top3: true, gap: 'LEADER' });
  assert.equal(await page.getAttribute('#glanceGrid .gl-card[data-bike="30"]', 'class'), 'gl-card gl-sel');
  assert.match(await page.textContent('#glanceGrid .gl-card[data-bike="30"] .gl-pit-eta'), /^\d+\/\d+ trs$/);
  for (const [width, height] of [[1200, 700], [1600, 960]]) {
    await page.setViewportSize({ width, height });
    for (const theme of ['qiro', 'light']) {
      await page.evaluate((name) => document.getElementById(name === 'light' ? 'themeLightBtn' : 'themeDarkBtn').click(), theme);
      assert.deepEqual(await clipped(page), [], `${width} × ${height} ${theme}`);
      const scrolls = await page.$eval('#glanceGrid', (grid) => grid.scrollHeight > grid.clientHeight);
      assert.equal(scrolls, true, 'more bikes than fit: the grid scrolls');
      await opened.screenshot(`glance-${width}x${height}-${theme}`);
    }
  }
  // A click on a card selects that bike, as a click on its row does.
  await page.click('#glanceGrid .gl-card[data-bike="30"]');
  assert.deepEqual((await fixture(page, 'selection')).bikes, []);
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#glanceOverlay'), true);
  assert.deepEqual(await opened.finish(), []);
});

test('TV mode reaches the last card with a live batch every 5 seconds, keeps its cards, and leaves on Escape or a click', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true });
  const { page } = opened;
  await page.clock.install();
  await page.reload();
  await page.setViewportSize({ width: 1200, height: 700 });
  const start = 4 * 3600;
  const race = live(start);
  await page.evaluate((document) => window.__fixture.live.load(document), race.document);
  await page.click('#moreBtn');
  await page.click('#glanceBtn');
  await page.click('#gl-tv-btn');
  assert.equal(await page.getAttribute('#glanceOverlay', 'class'), 'glance open tv');
  await page.evaluate(() => { window.__firstCard = document.querySelector('#glanceGrid .gl-card'); });
  const lastShown = () => page.$eval('#glanceGrid', (grid) => {
    const last = grid.lastElementChild.getBoundingClientRect();
    const box = grid.getBoundingClientRect();
    return last.bottom <= box.bottom + 1 && last.top >= box.top - 1;
  });
  assert.equal(await lastShown(), false, 'the last card is off screen at first');
  const tops = [];
  let clock = start;
  for (let step = 0; step < 12 && !(await lastShown()); step += 1) {
    for (let k = 0; k < 2; k += 1) {
      await page.evaluate((batch) => window.__fixture.live.apply(batch), race.batch(clock, clock + 5));
      clock += 5;
      await page.clock.runFor(5000);
    }
    tops.push(await page.$eval('#glanceGrid', (grid) => grid.scrollTop));
  }
  assert.equal(await lastShown(), true, `the last card came on screen (scroll ${tops.join(', ')})`);
  assert.ok(tops.every((top, i) => i === 0 || top >= tops[i - 1]), `the batches never sent it back up (${tops.join(', ')})`);
  assert.equal(await page.evaluate(() => document.querySelector('#glanceGrid .gl-card') === window.__firstCard), true, 'the cards are the same nodes');
  await opened.screenshot('glance-tv-1200x700');
  // After the last row, the next step goes back to the top.
  await page.clock.runFor(8000);
  assert.equal(await page.$eval('#glanceGrid', (grid) => grid.scrollTop), 0);
  await page.keyboard.press('Escape');
  assert.equal(await page.getAttribute('#glanceOverlay', 'class'), 'glance open', 'Escape leaves TV mode, Glance stays');
  await page.click('#gl-tv-btn');
  await page.mouse.click(600, 400);
  assert.equal(await page.getAttribute('#glanceOverlay', 'class'), 'glance open', 'a click leaves TV mode');
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#glanceOverlay'), true);
  assert.deepEqual(await opened.finish(), []);
});

test('in the TV window of its own, Glance opens in TV mode, a click does nothing and Escape closes the window', async () => {
  const opened = await openPage(suite.browser, `${suite.site.url}?window=w_tv`, { freshStorage: true, answers: { 'plugin:window|close': { value: null } } });
  const { page } = opened;
  await page.waitForSelector('#glanceOverlay.open.tv');
  await page.evaluate((document) => window.__fixture.live.load(document), live(3600).document);
  assert.equal(await page.locator('#glanceGrid .gl-card').count(), DEMO.bikes.length);
  await page.mouse.click(600, 400);
  await page.keyboard.press('g');
  assert.equal(await page.getAttribute('#glanceOverlay', 'class'), 'glance open tv');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'plugin:window|close'));
  assert.equal(await page.getAttribute('#glanceOverlay', 'class'), 'glance open tv');
  assert.deepEqual(await opened.finish(), []);
});
