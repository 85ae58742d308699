// Times the help's first search beside loading the index alone (fetching and parsing
// search_index.json), in the same run, on the site as the program's asset table serves
// it, in Chromium. The page starts its search worker as it loads (lunr, the French
// stemmer, the index); the first query is asked the moment the page's load event has
// fired, the worst case for a reader, and timed from there to the answer. The index
// alone is loaded after that answer, with nothing else running in the page. Also shown:
// the time from the start of the navigation to the first answer. Goal: at most 1.5 times.
import path from 'node:path';
import { buildDir, launchBrowser, startServer } from '../../tests/page/support/browser.mjs';

const RUNS = 9;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await startServer(path.join(buildDir, 'web'));
const browser = await launchBrowser();
const loads = [];
const searches = [];
const fromNavigation = [];
try {
  for (let run = 0; run < RUNS; run += 1) {
    const page = await browser.context.newPage();
    await page.goto(`${server.origin}/docs/fr/index.html`);
    const first = await page.evaluate(async () => {
      const start = performance.now();
      const results = await window.__qvHelpSearch('marge');
      if (!results.length) throw new Error('no result');
      return { search: performance.now() - start, answered: performance.now() };
    });
    searches.push(first.search);
    fromNavigation.push(first.answered);
    loads.push(await page.evaluate(async () => {
      const start = performance.now();
      const response = await fetch(`search/search_index.json?${Math.random()}`);
      JSON.parse(await response.text());
      return performance.now() - start;
    }));
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
const load = median(loads);
const search = median(searches);
console.log(`help search, first query at the page's load event: ${search.toFixed(1)} ms; index load alone: ${load.toFixed(1)} ms; ratio ${(search / load).toFixed(2)} (goal ≤ 1.5); first answer ${median(fromNavigation).toFixed(1)} ms after the navigation started`);
