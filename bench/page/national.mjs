// Times the reading of one national classification page of 60 rows and its diff into
// laps (parse, outline, snapshot, laps) in Chromium, beside DOMParser alone on the same
// page, and prints both and their ratio (goal <= 2).
// Usage: node bench/page/national.mjs
import path from 'node:path';
import { makeNationalSession } from '../../tools/race_fixtures/index.mjs';
import { classificationPage } from '../../tools/race_fixtures/national_pages.mjs';
import { launchBrowser, openPage } from '../../tests/page/support/browser.mjs';
import { startFixture } from '../../tests/page/support/fixture.mjs';

const RUNS = 200;
const session = makeNationalSession({ kind: 'race', count: 60, minutes: 25, seed: 60 });
// Two polls 10 s apart late in the race, when a lap of many bikes comes in between.
const previous = classificationPage(session, 900);
const next = classificationPage(session, 910);

const site = await startFixture({ entry: path.resolve('bench/page/national_page.js') });
const browser = await launchBrowser();
try {
  const opened = await openPage(browser, site.url, { bridge: false });
  const result = await opened.page.evaluate(({ previous: a, next: b, runs }) => window.__bench.run(a, b, runs), { previous, next, runs: RUNS });
  const line = (name, figure) => console.log(`${name.padEnd(64)} ${figure}`);
  line(`classification page of 60 rows (${(next.length / 1024).toFixed(1)} kB): DOMParser alone`, `${result.parse.toFixed(3)} ms`);
  line(`parse, read and diff into laps (${result.laps} new laps)`, `${result.whole.toFixed(3)} ms`);
  line('ratio (goal <= 2)', `${(result.whole / result.parse).toFixed(2)}`);
  await opened.finish();
} finally {
  await browser.close();
  await site.close();
}
