// Memory of the program with a 24-hour race loaded and every view opened once, against
// the minimal WebKitGTK program of the start-up benchmark on its page of a few lines.
// Each is launched through WebKitWebDriver, as the end-to-end tests launch the program;
// the figure is the sum of the proportional set sizes (Pss) of the program and of every
// process it started (the web view's web and network processes), read from
// /proc/<pid>/smaps_rollup once the page has settled. The race reaches the program the
// way a user opens one: the welcome screen's "open a file", answered by the scripted
// file dialog. Run under xvfb-run.
// Usage: node bench/memory/run.mjs [rounds]
//   QV_BINARY: the program; QV_MINIMAL_WEBVIEW: the floor (built with the benchmarks).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makeRace, serializeSession } from '../../tools/race_fixtures/index.mjs';
import { processTree, removeFolder, until } from '../../tests/e2e/support/program.mjs';
import { loadPickedFile, waitForPaint } from '../../tests/e2e/support/page.mjs';
import { startSession } from '../../tests/e2e/support/webdriver.mjs';

const rounds = Number(process.argv[2] ?? 3);
const goal = 2;
const floorProgram = process.env.QV_MINIMAL_WEBVIEW ?? path.resolve('build-bench/bench/minimal_webview');
const SETTLE_MS = 3000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Proportional set size in MB of each process of the tree, by its command name.
function memoryOf(pid) {
  const parts = [];
  for (const member of processTree(pid)) {
    try {
      const rollup = fs.readFileSync(`/proc/${member}/smaps_rollup`, 'utf8');
      const name = fs.readFileSync(`/proc/${member}/comm`, 'utf8').trim();
      parts.push({ name, mb: Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]) / 1024 });
    } catch {
      // ended meanwhile
    }
  }
  return parts;
}

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-memory-'));
const raceFile = path.join(folder, '24h.json');
fs.writeFileSync(raceFile, serializeSession(makeRace({ hours: 24 })));

// Settles: two frames, then a pause for the collector and the views' late work.
const frames = (session) => session.executeAsync(`
  const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);

async function programWithRace() {
  fs.writeFileSync(path.join(folder, 'answers.jsonl'), `${JSON.stringify([raceFile])}\n`);
  fs.rmSync(path.join(folder, 'requests.jsonl'), { force: true });
  const session = await startSession({ env: { QV_SCRIPTED_DIALOGS: folder } });
  try {
    await session.setScriptTimeout(120000);
    await waitForPaint(session);
    await loadPickedFile(session, 60000);
    await until(() => session.execute(`return document.querySelectorAll('#towerBody tr').length >= 50;`), 'the tower', 60000);
    // Every view of the analysis column, then every workspace, then back to the race.
    const tabs = await session.execute(`return [...document.querySelectorAll('#viewtabs .vtab')].map((tab) => tab.dataset.v);`);
    for (const id of tabs) {
      await session.execute(`document.querySelector('#viewtabs .vtab[data-v="' + arguments[0] + '"]').click();`, [id]);
      await frames(session);
    }
    for (const space of ['dash', 'stock', 'scouting', 'qualif', 'compare', 'course']) {
      await session.execute(`
        const button = [...document.querySelectorAll('[data-act]')].find((node) =>
          node.dataset.act === 'switchSpace:' + JSON.stringify([arguments[0]]));
        button.click();`, [space]);
      await frames(session);
    }
    await sleep(SETTLE_MS);
    await frames(session);
    return { parts: memoryOf(session.pid), views: tabs.length };
  } finally {
    await session.close();
  }
}

async function floorWindow(args = []) {
  const session = await startSession({ program: floorProgram, args });
  try {
    await waitForPaint(session);
    await sleep(SETTLE_MS);
    await frames(session);
    return { parts: memoryOf(session.pid) };
  } finally {
    await session.close();
  }
}

const total = (parts) => parts.reduce((sum, part) => sum + part.mb, 0);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const runs = { program: [], floor: [], floorProcessor: [] };
try {
  for (let round = 0; round < rounds; round += 1) {
    runs.program.push(await programWithRace());
    runs.floor.push(await floorWindow());
    runs.floorProcessor.push(await floorWindow(['--no-acceleration']));
  }
} finally {
  removeFolder(folder);
}

// Each process kind's share, from the run whose sum is the median.
const middle = (list) => list.find((run) => total(run.parts) === median(list.map((entry) => total(entry.parts))));
const shares = (run) => {
  const byName = new Map();
  for (const part of run.parts) byName.set(part.name, (byName.get(part.name) ?? 0) + part.mb);
  return [...byName].map(([name, mb]) => `${name} ${mb.toFixed(0)}`).join(', ');
};
const measured = median(runs.program.map((run) => total(run.parts)));
const floor = median(runs.floor.map((run) => total(run.parts)));
const ratio = measured / floor;
console.log(`memory, Pss of every process (${rounds} rounds, medians)`);
console.log(`${'qiro-vantor, 24-hour race, every view opened'.padEnd(44)} ${measured.toFixed(1).padStart(9)} MB   ` +
  `${'minimal WebKitGTK, small page'.padEnd(28)} ${floor.toFixed(1).padStart(9)} MB   ratio ${ratio.toFixed(2)}×` +
  `  (goal ≤ ${goal}×)${ratio <= goal ? '' : '  ABOVE GOAL'}`);
console.log(`  qiro-vantor: ${shares(middle(runs.program))}`);
console.log(`  minimal WebKitGTK: ${shares(middle(runs.floor))}`);
// The program paints on the processor where the machine has no graphics device; the same
// floor painting so tells what is the page's and what is that choice's.
const floorProcessor = median(runs.floorProcessor.map((run) => total(run.parts)));
console.log(`${''.padEnd(44)} ${measured.toFixed(1).padStart(9)} MB   ` +
  `${'minimal, small page, processor'.padEnd(28)} ${floorProcessor.toFixed(1).padStart(9)} MB   ` +
  `ratio ${(measured / floorProcessor).toFixed(2)}×`);
console.log(`  minimal WebKitGTK on the processor: ${shares(middle(runs.floorProcessor))}`);
