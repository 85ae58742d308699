import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startServer } from '../support/browser.mjs';
import { enforcePolicy } from '../support/policy.mjs';

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  await enforcePolicy(browser.context);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// What the window's size changes: [width, height, what is shown, zoom, top bar height].
// Shown: tagline, product name, race-name clock, leader-lap clock, health text, two columns.
const ALL = ['tagline', 'name', 'raceClock', 'leaderClock', 'healthText', 'twoColumns'];
const but = (...hidden) => ALL.filter((part) => !hidden.includes(part));
const SIZES = [
  [1501, 960, ALL, 1, 72],
  [1500, 960, but('tagline'), 1, 72],
  [1401, 960, but('tagline'), 1, 72],
  [1400, 960, but('tagline', 'name', 'raceClock'), 1, 72],
  [1281, 960, but('tagline', 'name', 'raceClock'), 1, 72],
  [1280, 960, but('tagline', 'name', 'raceClock', 'leaderClock'), 0.93, 72],
  [1151, 960, but('tagline', 'name', 'raceClock', 'leaderClock'), 0.93, 72],
  [1150, 960, but('tagline', 'name', 'raceClock', 'leaderClock', 'healthText'), 0.87, 72],
  [1081, 960, but('tagline', 'name', 'raceClock', 'leaderClock', 'healthText'), 0.87, 72],
  [1080, 960, but('tagline', 'name', 'raceClock', 'leaderClock', 'healthText', 'twoColumns'), 0.87, 72],
  [1001, 960, but('tagline', 'name', 'raceClock', 'leaderClock', 'healthText', 'twoColumns'), 0.87, 72],
  [1000, 960, but('tagline', 'name', 'raceClock', 'leaderClock', 'healthText', 'twoColumns'), 0.8, 72],
  [1600, 821, ALL, 1, 72],
  [1600, 820, ALL, 1, 60],
  [1200, 700, but('tagline', 'name', 'raceClock', 'leaderClock'), 0.93, 60],
];

function measure(all) {
  const shown = (selector) => document.querySelector(selector).checkVisibility();
  const zoom = Number(getComputedStyle(document.body).zoom);
  const bar = document.querySelector('.topbar').getBoundingClientRect();
  const shell = document.querySelector('.shell');
  const columns = [...document.querySelectorAll('.shell > .col')].map((col) => col.getBoundingClientRect());
  const strip = document.getElementById('raceProgress').getBoundingClientRect();
  const parts = {
    tagline: shown('.brand-tag'), name: shown('.brand-text'), raceClock: shown('.clock-race'),
    leaderClock: shown('.clock-leader'), healthText: shown('#healthTxt'),
    twoColumns: columns.length === 2 && Math.abs(columns[0].top - columns[1].top) < 1,
  };
  // Nothing clipped: with the window not scrolling, both columns end at the window's
  // bottom edge; with the page scrolling (one column), the last one can be scrolled to.
  let clipped;
  if (parts.twoColumns) {
    clipped = columns.some((box) => Math.abs(box.bottom - innerHeight) > 1) || Math.abs(shell.getBoundingClientRect().bottom - innerHeight) > 1;
  } else {
    document.querySelector('.col-analysis').scrollIntoView({ block: 'end' });
    clipped = document.querySelector('.col-analysis').getBoundingClientRect().bottom > innerHeight + 1;
    document.querySelector('.topbar').scrollIntoView({ block: 'start' });
  }
  const menu = document.getElementById('moreMenu');
  menu.classList.add('open');
  const menuTop = menu.getBoundingClientRect().top / zoom;
  menu.classList.remove('open');
  return {
    shown: all.filter((part) => parts[part]),
    zoom,
    barHeight: Math.round(bar.height / zoom),
    // The strip lies right under the bar, and the shell right under it.
    stacked: Math.abs(shell.getBoundingClientRect().top - (strip.height ? strip.bottom : bar.bottom)) < 1,
    stripHeight: Math.round(strip.height / zoom),
    menuTop: Math.round(menuTop),
    clipped,
  };
}

test('each window size shows, zooms and places the regions as documented, the progress strip on or off', async () => {
  const opened = await openPage(browser, `${server.origin}/ewc_dashboard.html`);
  const { page } = opened;
  // As in a race: the welcome screen gone, the connection's health shown.
  await page.evaluate(() => {
    document.body.classList.remove('wel-home');
    document.getElementById('liveHealth').hidden = false;
    document.getElementById('healthTxt').textContent = 'Live';
  });
  for (const [width, height, shown, zoom, barHeight] of SIZES) {
    await page.setViewportSize({ width, height });
    for (const strip of [false, true]) {
      await page.evaluate((on) => document.getElementById('raceProgress').classList.toggle('on', on), strip);
      const name = `${width} x ${height}${strip ? ', progress strip' : ''}`;
      assert.deepEqual(await page.evaluate(measure, ALL), {
        shown, zoom, barHeight, stacked: true, stripHeight: strip ? 3 : 0, menuTop: barHeight === 60 ? 64 : 76, clipped: false,
      }, name);
    }
  }
  await page.setViewportSize({ width: 1200, height: 700 });
  await opened.screenshot('viewport-1200x700-progress');
  assert.deepEqual(await opened.finish(), []);
});
