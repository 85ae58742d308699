// The help window's first paint: in the real program, from F1 (the page's `_helpKey`) to
// the first contentful paint of the help's home page in its documentation window, beside
// the minimal WebKitGTK program of our own started on the same page (the built help
// page, from its file), from its launch to that page's first contentful paint, in turns
// in the same run. The program's figure holds closing any window shown before, creating
// the window and its web view, and loading the page from the asset table; the floor's
// holds a whole program's start. The paint is the page's own "first-contentful-paint"
// entry, read through WebDriver in each window. Goal: at most 1.5 times. Run under
// xvfb-run.
// Usage: node bench/first_paint/help_window.mjs [rounds]
//   QV_BINARY: the program; QV_MINIMAL_WEBVIEW: the floor (built with the benchmarks).
import path from 'node:path';
import { until, webDir } from '../../tests/e2e/support/program.mjs';
import { startSession } from '../../tests/e2e/support/webdriver.mjs';

const rounds = Number(process.argv[2] ?? 7);
const goal = 1.5;
const floorProgram = process.env.QV_MINIMAL_WEBVIEW ?? path.resolve('build-bench/bench/minimal_webview');
const helpPage = path.join(webDir, 'docs', 'fr', 'index.html');

// The wall-clock moment of the page's first contentful paint, once it has one.
const FIRST_PAINT = `
  const done = arguments[arguments.length - 1];
  const look = () => {
    const [paint] = performance.getEntriesByName('first-contentful-paint');
    if (paint) done(Date.now() - performance.now() + paint.startTime);
    else setTimeout(look, 10);
  };
  look();`;

async function floorRun() {
  const session = await startSession({ program: floorProgram, args: [helpPage] });
  try {
    return (await session.executeAsync(FIRST_PAINT)) - session.launchedAt;
  } finally {
    await session.close();
  }
}

// One program, F1 pressed `times` times: each opens a fresh documentation window.
async function programRuns(times) {
  const session = await startSession();
  const results = [];
  try {
    const main = await session.currentWindow();
    for (let i = 0; i < times; i += 1) {
      const before = new Set(await session.windowHandles());
      const asked = await session.execute('const at = Date.now(); window._helpKey(); return at;');
      const [handle] = await until(async () => {
        const handles = (await session.windowHandles()).filter((h) => !before.has(h) && h !== main);
        return handles.length ? handles : null;
      }, 'the documentation window');
      await session.switchToWindow(handle);
      try {
        await until(() => session.execute('return location.pathname.startsWith("/docs/")'), 'the help page');
        results.push((await session.executeAsync(FIRST_PAINT)) - asked);
      } finally {
        await session.switchToWindow(main);
      }
    }
  } finally {
    await session.close();
  }
  return results;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
await floorRun(); // once, to warm the disk's cache
const floor = [];
for (let round = 0; round < rounds; round += 1) floor.push(await floorRun());
const program = await programRuns(rounds);
const ratio = median(program) / median(floor);
console.log(`help window first paint (${rounds} rounds, medians): F1 to first paint ${median(program).toFixed(1)} ms; ` +
  `minimal WebKitGTK on the same page, start to first paint ${median(floor).toFixed(1)} ms; ratio ${ratio.toFixed(2)}× (goal ≤ ${goal}×)` +
  `${ratio <= goal ? '' : '  ABOVE GOAL'}`);
