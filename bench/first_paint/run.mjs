// Start to first paint: the real program against a minimal WebKitGTK program of our own
// showing one static page, started in turns in the same run. The floor is that program
// on a page of a few lines: the least any WebKitGTK window costs, so the ratio holds
// what our page and our native side add. A second floor shows the same built page from
// its file, so that its ratio is what our native side alone adds, and a third the small
// page painted on the processor, as the program paints on a machine without a graphics
// device. Each program is
// launched through WebKitWebDriver, and the time runs from the launch request to the
// page's first-paint mark ("qv-first-paint", a performance mark at the first frame after
// DOMContentLoaded), read through the session. Run under xvfb-run.
// Usage: node bench/first_paint/run.mjs [rounds]
//   QV_BINARY: the program; QV_MINIMAL_WEBVIEW: the floor (built with the benchmarks).
import path from 'node:path';
import { binary, webDir } from '../../tests/e2e/support/program.mjs';
import { startSession } from '../../tests/e2e/support/webdriver.mjs';

const rounds = Number(process.argv[2] ?? 7);
const goal = 1.5;
const floorProgram = process.env.QV_MINIMAL_WEBVIEW ?? path.resolve('build-bench/bench/minimal_webview');
const page = path.join(webDir, 'ewc_dashboard.html');

async function startToFirstPaint(program, args = []) {
  const session = await startSession({ program, args });
  try {
    // The mark's wall-clock moment: the page's clock origin plus the mark's offset.
    const painted = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const look = () => {
        const [mark] = performance.getEntriesByName('qv-first-paint');
        if (mark) done(Date.now() - performance.now() + mark.startTime);
        else requestAnimationFrame(look);
      };
      look();`);
    return painted - session.launchedAt;
  } finally {
    await session.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const runs = { program: [], samePage: [], smallPage: [], smallPageProcessor: [] };
await startToFirstPaint(binary); // once, to warm the disk's cache
for (let round = 0; round < rounds; round += 1) {
  runs.samePage.push(await startToFirstPaint(floorProgram, [page]));
  runs.program.push(await startToFirstPaint(binary));
  runs.smallPage.push(await startToFirstPaint(floorProgram));
  runs.smallPageProcessor.push(await startToFirstPaint(floorProgram, ['--no-acceleration']));
}
const line = (name, measured, floorName, floor, limit) => {
  const ratio = measured / floor;
  const verdict = limit === undefined ? '' : `  (goal ≤ ${limit}×)${ratio <= limit ? '' : '  ABOVE GOAL'}`;
  console.log(`${name.padEnd(44)} ${measured.toFixed(1).padStart(9)} ms   ${floorName.padEnd(28)} ` +
    `${floor.toFixed(1).padStart(9)} ms   ratio ${ratio.toFixed(2)}×${verdict}`);
};
console.log(`start to first paint (${rounds} rounds, medians)`);
line('qiro-vantor', median(runs.program), 'minimal WebKitGTK, small page', median(runs.smallPage), goal);
line('qiro-vantor', median(runs.program), 'minimal WebKitGTK, same page', median(runs.samePage));
line('minimal WebKitGTK, same page', median(runs.samePage), 'minimal WebKitGTK, small page', median(runs.smallPage));
// The program paints on the processor where the machine has no graphics device; the
// floor painting so too tells what is the page's and what is that choice's.
line('qiro-vantor', median(runs.program), 'minimal, small page, processor', median(runs.smallPageProcessor));
