// Times one update of the timing tower in Chromium: the demonstration stopped four
// hours in, then its next 5 seconds of passings and the 50 bikes' headers as one live
// batch, and the tower's drawing of it (script time, performance.now in the page),
// against the floor of building the same 50 rows from nothing. It also counts what the
// update did to the rows, to show they are updated in place.
// Usage: node bench/page/tower.mjs (after a build; QV_BUILD_DIR names it)
import path from 'node:path';
import { demonstrationSession } from '../../tools/race_fixtures/index.mjs';
import { launchBrowser, openPage } from '../../tests/page/support/browser.mjs';
import { startDashboard } from '../../tests/page/support/dashboard.mjs';

const RUNS = 15;
const AT = 4 * 3600;

function split() {
  const race = demonstrationSession();
  const keep = (test) => Object.fromEntries(Object.entries(race.cols).map(([key, column]) => [key, column.filter((_, i) => test(race.cols.race[i]))]));
  const header = { ...race.race, flag: 'GREEN', remaining: '04:09:36', elapsed: '04:00:00' };
  const before = { ...race, race: header, cols: keep((t) => t === null || t <= AT - 5) };
  const batch = { race: { elapsed: '04:00:05' }, bikes: race.bikes.map((bike) => ({ ...bike })), cols: keep((t) => t !== null && t > AT - 5 && t <= AT) };
  return { before, batch, passings: batch.cols.n.length };
}

const { before, batch, passings } = split();
const site = await startDashboard({ entry: path.resolve('bench/page/tower_page.js') });
const browser = await launchBrowser();
try {
  const opened = await openPage(browser, site.url, { freshStorage: true });
  const result = await opened.page.evaluate(async ({ before, batch, runs, at }) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const updates = [];
    const floors = [];
    let rebuilt = 0;
    let records = 0;
    for (let i = 0; i < runs; i += 1) {
      window.__fixture.live.load(structuredClone(before));
      window.__fixture.live.clock(at - 5);
      await frame();
      const rows = new Set(document.querySelectorAll('#towerBody tr'));
      const observer = new MutationObserver((list) => { records += list.length; });
      observer.observe(document.getElementById('towerBody'), { subtree: true, childList: true, attributes: true, characterData: true });
      window.__fixture.live.claim.apply(structuredClone(batch));
      updates.push(window.__bench.update());
      await Promise.resolve();
      observer.disconnect();
      rebuilt += [...document.querySelectorAll('#towerBody tr')].filter((tr) => !rows.has(tr)).length;
      window.__fixture.flush();
      floors.push(window.__bench.fullBuild());
      await frame();
    }
    // The machine is shared: the fastest run is the least disturbed.
    return { update: Math.min(...updates), floor: Math.min(...floors), rebuilt, records: records / runs, rows: document.querySelectorAll('#towerBody tr').length };
  }, { before, batch, runs: RUNS, at: AT });
  const line = (name, figure) => console.log(`${name.padEnd(64)} ${figure}`);
  line(`tower update after one 5-second batch (${passings} passings, ${result.rows} rows)`, `${result.update.toFixed(2)} ms (goal < 4)`);
  line('the same 50 rows built from nothing (floor)', `${result.floor.toFixed(2)} ms`);
  line('ratio update / full build', `${(result.update / result.floor).toFixed(2)}`);
  line('rows rebuilt by the update, over all runs', `${result.rebuilt}`);
  line('changes to the rows per update (mutation records)', `${result.records.toFixed(0)}`);
  await opened.finish();
} finally {
  await browser.close();
  await site.close();
}
