// What the national benchmark runs in the page: the reading of a classification page
// and its diff into laps, beside DOMParser alone on the same text.
import { outlineOf, parsePage } from '../../frontend/src/national/classification.js';
import { advanceSession, readClassification, startSession } from '../../frontend/src/logic/national_timing.js';

window.__bench = {
  // previous, next: the pages of two successive polls. Gives the best times of `runs` in ms.
  run(previous, next, runs) {
    const EPOCH = Date.UTC(2026, 3, 12, 12);
    const first = startSession('fsbk', readClassification(outlineOf(parsePage(previous))).snapshot, EPOCH);
    let parse = Infinity;
    let whole = Infinity;
    let laps = 0;
    for (let i = 0; i < runs; i += 1) {
      let start = performance.now();
      const document = new DOMParser().parseFromString(next, 'text/html');
      parse = Math.min(parse, performance.now() - start);
      if (!document.body) throw new Error('no body');
      start = performance.now();
      const read = readClassification(outlineOf(parsePage(next)));
      const step = advanceSession(first.tracker, 'fsbk', read.snapshot, EPOCH + 10000);
      whole = Math.min(whole, performance.now() - start);
      laps = step.batch.cols.n.length;
    }
    return { parse, whole, laps };
  },
};
