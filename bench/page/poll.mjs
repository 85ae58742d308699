// Times one live poll of the whole page in Chromium, on a 1-hour and on a 24-hour race
// of 50 bikes from the race generator, in the same run: the race followed live up to
// its last minutes, then polls of 5 seconds of passings with every bike's header, each
// taken in (ingest, derivations) and drawn (the tower's model and rows, the analysis
// view on screen), script time by performance.now in the page. A poll should cost what
// it brings, so the 24-hour figure is set beside the 1-hour one.
// Usage: node bench/page/poll.mjs (after a build; QV_BUILD_DIR names it)
import path from 'node:path';
import { followedRace } from './followed_race.mjs';
import { launchBrowser, openPage } from '../../tests/page/support/browser.mjs';
import { startDashboard } from '../../tests/page/support/dashboard.mjs';

const POLL_S = 5;
const POLLS = 24;
const RUNS = 4;
const VIEWS = ['stratoverview', 'topchrono', 'pace', 'gap', 'positions'];
const SELECTED = 4;

const followed = (hours) => followedRace(hours, { polls: POLLS, pollSeconds: POLL_S, selected: SELECTED });
const races = { 1: followed(1), 24: followed(24) };
const site = await startDashboard({ entry: path.resolve('bench/page/poll_page.js') });
const browser = await launchBrowser();
try {
  const opened = await openPage(browser, site.url, { freshStorage: true });
  // One run: the median poll of it.
  const time = (race, view) => opened.page.evaluate(async ({ race, view }) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    window.__fixture.live.load(structuredClone(race.before));
    window.__bench.drive(race.at);
    window.__bench.select(race.numbers);
    window.__bench.show(view);
    await frame();
    const times = [];
    for (const [i, poll] of race.polls.entries()) {
      times.push(window.__bench.poll(structuredClone(poll), race.at + (i + 1) * 5));
      await frame();
    }
    times.sort((a, b) => a - b);
    return { median: times[times.length >> 1], tenth: times[Math.floor(times.length * 0.9)] };
  }, { race, view });
  const line = (name, figure) => console.log(`${name.padEnd(64)} ${figure}`);
  for (const view of VIEWS) {
    // The two races in turns, so that both meet the same load of the shared machine; the
    // fastest run of each is the least disturbed.
    let hour = Infinity;
    let day = Infinity;
    let dayTenth = Infinity;
    for (let run = 0; run < RUNS; run += 1) {
      hour = Math.min(hour, (await time(races[1], view)).median);
      const figures = await time(races[24], view);
      day = Math.min(day, figures.median);
      dayTenth = Math.min(dayTenth, figures.tenth);
    }
    line(`one 5-second poll, view ${view}: 1-hour race (${races[1].passings} passings)`, `${hour.toFixed(2)} ms`);
    line(`one 5-second poll, view ${view}: 24-hour race (${races[24].passings} passings)`, `${day.toFixed(2)} ms (goal <= 5)`);
    line(`  24-hour race, the slowest tenth of its polls`, `${dayTenth.toFixed(2)} ms`);
    line(`ratio 24 h / 1 h (goal <= 1.5)`, `${(day / hour).toFixed(2)}`);
  }
  await opened.finish();
} finally {
  await browser.close();
  await site.close();
}
