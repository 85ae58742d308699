// Times one 5-second live poll with a dashboard page of 8 widgets on screen, beside the
// same poll with the tower alone on screen (the race workspace), on a 24-hour race of 50
// bikes from the race generator, in the same run. Also counts the widgets whose content
// was made again from nothing by a poll that changed nothing they show.
// Usage: node bench/page/dashboard.mjs (after a build; QV_BUILD_DIR names it)
import path from 'node:path';
import { followedRace } from './followed_race.mjs';
import { launchBrowser, openPage } from '../../tests/page/support/browser.mjs';
import { startDashboard } from '../../tests/page/support/dashboard.mjs';

const POLL_S = 5;
const POLLS = 24;
const RUNS = 4;
const WIDGETS = [['standings'], ['mini', '10'], ['clock'], ['summary'], ['nextstop'], ['compare'], ['notes'], ['review']];

const race = followedRace(24, { polls: POLLS, pollSeconds: POLL_S, selected: 4 });
const site = await startDashboard({ entry: path.resolve('bench/page/dashboard_page.js') });
const browser = await launchBrowser();
try {
  const opened = await openPage(browser, site.url, { freshStorage: true });
  await opened.page.evaluate((widgets) => {
    for (const [kind, option] of widgets) window.__dashBench.add(kind, option ?? null);
  }, WIDGETS);
  const time = (space) => opened.page.evaluate(async ({ race, space }) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    window.__fixture.live.load(structuredClone(race.before));
    window.__bench.drive(race.at);
    window.__bench.select(race.numbers);
    window.__dashBench.space(space);
    await frame();
    await frame();
    const times = [];
    let remade = 0;
    for (const [i, poll] of race.polls.entries()) {
      const firsts = [...document.querySelectorAll('#dashBoard .dash-widget')].map((node) => [node.dataset.kind, node.querySelector('.dw-body').firstElementChild]);
      times.push(window.__bench.poll(structuredClone(poll), race.at + (i + 1) * 5));
      await frame();
      // The notepad and the parts to review show nothing a poll brings.
      for (const [kind, first] of firsts) if ((kind === 'notes' || kind === 'review') && first !== document.querySelector(`#dashBoard .dash-widget[data-kind="${kind}"] .dw-body`).firstElementChild) remade += 1;
    }
    times.sort((a, b) => a - b);
    return { median: times[times.length >> 1], remade, widgets: document.querySelectorAll('#dashBoard .dash-widget').length };
  }, { race, space });
  let tower = Infinity;
  let dash = Infinity;
  let remade = 0;
  let shown = 0;
  for (let run = 0; run < RUNS; run += 1) {
    tower = Math.min(tower, (await time('course')).median);
    const board = await time('dash');
    dash = Math.min(dash, board.median);
    remade += board.remade;
    shown = board.widgets;
  }
  const line = (name, figure) => console.log(`${name.padEnd(64)} ${figure}`);
  line('one 5-second poll, tower alone on screen (24-hour race)', `${tower.toFixed(2)} ms`);
  line(`one 5-second poll, dashboard page of ${shown} widgets`, `${dash.toFixed(2)} ms`);
  line('ratio dashboard / tower (goal <= 2)', `${(dash / tower).toFixed(2)}`);
  line('widgets made again by polls that changed nothing they show', `${remade}`);
  await opened.finish();
} finally {
  await browser.close();
  await site.close();
}
