// Times the help's first search, index load included (the worker starts, loads lunr and
// the French stemmer, fetches the index, builds it and answers), beside loading the index
// alone (fetching and parsing search_index.json) in the same run, on the site as the
// program's asset table serves it, in Chromium. Goal: at most 1.5 times.
// Usage: node bench/page/help_search.mjs (after a build; QV_BUILD_DIR as the tests)
import path from 'node:path';
import { buildDir, launchBrowser, startServer } from '../../tests/page/support/browser.mjs';

const RUNS = 9;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await startServer(path.join(buildDir, 'web'));
const browser = await launchBrowser();
const loads = [];
const searches = [];
try {
  for (let run = 0; run < RUNS; run += 1) {
    const page = await browser.context.newPage();
    await page.goto(`${server.origin}/docs/fr/index.html`);
    loads.push(await page.evaluate(async () => {
      const start = performance.now();
      const response = await fetch(`search/search_index.json?${Math.random()}`);
      JSON.parse(await response.text());
      return performance.now() - start;
    }));
    searches.push(await page.evaluate(async () => {
      const start = performance.now();
      const results = await window.__qvHelpSearch('marge');
      if (!results.length) throw new Error('no result');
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
console.log(`help search, first query with the index load: ${search.toFixed(1)} ms; index load alone: ${load.toFixed(1)} ms; ratio ${(search / load).toFixed(2)} (goal ≤ 1.5)`);
