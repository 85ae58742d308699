// The state feed of the secondary windows in the real program, driven through
// WebKitWebDriver as the end-to-end tests drive it: a 24-hour race of 50 bikes followed
// live from the timing API's stand-in (one poll every 5 seconds, each bringing 5 seconds
// of passings), first in the main window alone, then with three detached panels
// (intervals, pace, fuel), each its own window fed through the native event path.
// Times are taken in the pages, on the page-wide monotonic clock (performance.timeOrigin
// + performance.now(), the same instant in every window of the program):
// - a poll's start: the main window reading the timing's answer (its JSON.parse);
// - drawn: the end of the first frame after it (a frame, then a task: the frame's
//   drawing done), in main, and in each window after the delta reached it;
// - main's work done: one task later, after the feed's task that builds the delta and
//   posts it to the windows.
// Then a replay at x3600 with the three windows open: each delta's delay from the main
// window's sending (the message's clock instant) to its arrival, early and late in the
// run: a queue that grows shows as a delay that grows.
// Usage: node bench/windows/run.mjs [polls] (under xvfb-run; QV_BINARY names the program)
import { makeRace } from '../../tools/race_fixtures/index.mjs';
import { loadRaceData } from '../../frontend/src/logic/race_data.js';
import { viewDelta, wholeDocument } from '../../frontend/src/logic/window_feed.js';
import { startTimingServer, TEST_TIMING_KEY } from '../../tests/support/timing_server.mjs';
import fs from 'node:fs';
import { processTree, until } from '../../tests/e2e/support/program.mjs';
import { waitForPaint } from '../../tests/e2e/support/page.mjs';
import { invokeInPage, startSession } from '../../tests/e2e/support/webdriver.mjs';

const POLLS = Number(process.argv[2] ?? 10);
const GOAL = 1.5;
const PANELS = [['intFloat', 'toggleIntFloat', '#intBikeBadge'], ['paceFloat', 'togglePaceFloat', '#paceBikeBadge'],
  ['fuelFloat', 'toggleFuelFloat', '#fuelBody .fuel-row, #fuelBody > *']];
const REPLAY_SECONDS = 30;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => {
  const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
  return sorted.length ? sorted[sorted.length >> 1] : NaN;
};

const race = makeRace({ hours: 24 });
const line = (name, figure) => console.log(`${name.padEnd(78)} ${figure}`);

// The same polls in node, the feed's own parts apart: main taking the batch, building
// the delta and writing it out, a window reading and applying it.
function feedParts(from, count) {
  const { cols } = race;
  const rows = (start, end) => [...cols.race.keys()].filter((k) => cols.race[k] !== null && cols.race[k] > start && cols.race[k] <= end);
  const pick = (list) => Object.fromEntries(Object.entries(cols).map(([key, column]) => [key, list.map((k) => column[k])]));
  const main = loadRaceData({ ...race, cols: pick([...cols.n.keys()].filter((k) => !(cols.race[k] > from))) });
  const window = loadRaceData(JSON.parse(JSON.stringify(wholeDocument(main.view))));
  let view = main.view;
  const parts = { take: [], build: [], apply: [] };
  for (let p = 0; p < count; p += 1) {
    const start = from + 5 * p;
    const batch = { race: { elapsed: '20:00:00' }, bikes: race.bikes.map((bike) => ({ ...bike, lastLap: p })), cols: pick(rows(start, start + 5)) };
    let t = performance.now();
    const next = main.data.apply(batch).view;
    parts.take.push(performance.now() - t);
    t = performance.now();
    const text = JSON.stringify({ kind: 'delta', seq: p, batch: viewDelta(view, next) });
    parts.build.push(performance.now() - t);
    t = performance.now();
    window.data.apply(JSON.parse(text).batch, { recorded: true });
    parts.apply.push(performance.now() - t);
    view = next;
  }
  return parts;
}
const server = await startTimingServer({
  events: [{ id: 'ewc-bench', name: '24 Heures Motos', circuit: 'Le Mans', sessions: [{ id: 'bench-race', snapshot: race, durationMs: 24 * 3600000 }] }],
  speed: 1, startRaceMs: 20 * 3600000,
});
const session = await startSession({ env: {
  QV_TEST_PROXY: server.proxy, QV_TEST_CERTIFICATE: server.certificate.certFile, QV_TEST_CERTIFICATE_HOST: server.host,
} });

// The main window: each timing answer that brings passings, timed as above.
const MAIN_PROBE = `
  if (!window.__bench) {
    const now = () => performance.timeOrigin + performance.now();
    const parse = JSON.parse;
    window.__bench = { marks: [] };
    JSON.parse = function benchParse(text, reviver) {
      const start = now();
      const value = parse.call(this, text, reviver);
      if (value && typeof value === 'object' && value.session && Array.isArray(value.passings) && value.passings.length && value.clock) {
        const mark = { start, passings: value.passings.length };
        window.__bench.marks.push(mark);
        requestAnimationFrame(() => setTimeout(() => {
          mark.drawn = now();
          setTimeout(() => { mark.done = now(); }, 0);
        }, 0));
      }
      return value;
    };
  }
  window.__bench.marks = [];`;

// A secondary window: each delta, from its arrival to its drawing.
const WINDOW_PROBE = `
  if (!window.__bench) {
    const now = () => performance.timeOrigin + performance.now();
    const parse = JSON.parse;
    window.__bench = { marks: [] };
    JSON.parse = function benchParse(text, reviver) {
      const arrived = now();
      const value = parse.call(this, text, reviver);
      if (value && typeof value === 'object' && value.kind === 'delta' && value.clock) {
        const mark = { arrived, sent: value.clock.at, size: text.length, passings: value.batch?.cols?.n?.length ?? 0 };
        window.__bench.marks.push(mark);
        requestAnimationFrame(() => setTimeout(() => { mark.drawn = now(); }, 0));
      }
      return value;
    };
  }
  window.__bench.marks = [];`;

// CPU time (user and system) of a process in ms, which a loaded machine does not stretch.
const TICK_MS = 10;
function cpuMs(pid) {
  try {
    const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return (Number(fields[11]) + Number(fields[12])) * TICK_MS;
  } catch {
    return NaN;
  }
}
const webProcesses = () => processTree(session.pid).filter((pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim().startsWith('WebKitWebProces');
  } catch {
    return false;
  }
});
const cpuOf = (pids) => pids.reduce((sum, pid) => sum + cpuMs(pid), 0);

const handles = new Map();
async function switchTo(label) {
  if (handles.has(label)) {
    await session.switchToWindow(handles.get(label));
    return;
  }
  const handle = await until(async () => {
    for (const candidate of await session.windowHandles()) {
      await session.switchToWindow(candidate);
      const search = await session.execute('return location.search').catch(() => '');
      const own = new URLSearchParams(search).get('window') ?? 'main';
      if (own === label && await session.execute('return document.readyState === "complete"')) return candidate;
    }
    return null;
  }, `the window ${label}`, 60000);
  handles.set(label, handle);
}

const marksOf = async (label) => {
  await switchTo(label);
  return session.execute('return window.__bench.marks');
};

async function polls(count) {
  await switchTo('main');
  await session.execute(MAIN_PROBE);
  for (const [id] of PANELS) if (handles.has(`w_${id}`)) {
    await switchTo(`w_${id}`);
    await session.execute(WINDOW_PROBE);
  }
  await switchTo('main');
  await until(async () => (await session.execute('return window.__bench.marks.filter((mark) => mark.done).length')) >= 1, 'a first poll', 30000);
  const cpuStart = { main: cpuMs(mainProcess), ui: cpuMs(session.pid), windows: cpuOf(windowProcesses), at: performance.now() };
  await until(async () => (await session.execute('return window.__bench.marks.filter((mark) => mark.done).length')) >= count + 1,
    `${count} polls`, count * 12000 + 30000);
  const seconds = (performance.now() - cpuStart.at) / 1000;
  const perPoll = (now, before) => ((now - before) / seconds) * 5;
  const cpu = {
    main: perPoll(cpuMs(mainProcess), cpuStart.main), ui: perPoll(cpuMs(session.pid), cpuStart.ui),
    windows: windowProcesses.length ? perPoll(cpuOf(windowProcesses), cpuStart.windows) / windowProcesses.length : NaN,
  };
  await sleep(1500);
  const main = (await marksOf('main')).filter((mark) => mark.done).slice(0, count + 1);
  const windows = [];
  for (const [id] of PANELS) if (handles.has(`w_${id}`)) windows.push(await marksOf(`w_${id}`));
  await switchTo('main');
  return { main, windows, cpu };
}
let mainProcess = null;
let windowProcesses = [];

try {
  await session.setScriptTimeout(120000);
  await waitForPaint(session);
  await session.execute(`
    localStorage.setItem('qv.apiKey', JSON.stringify(arguments[0]));
    localStorage.setItem('qv.liveEvent', JSON.stringify('ewc-bench'));
    localStorage.setItem('qv.liveSession', JSON.stringify('bench-race'));
    window.__qvBeforeReload = true;
    setTimeout(() => location.reload(), 0);`, [TEST_TIMING_KEY]);
  await until(() => session.execute("return !window.__qvBeforeReload && document.readyState === 'complete';").catch(() => false), 'the page again');
  await waitForPaint(session);
  handles.set('main', await session.currentWindow());
  await until(() => session.execute(`const go = document.getElementById('welGoBtn');
    return !document.getElementById('welLive').hidden && go && !go.disabled;`), 'the stored session');
  await session.execute("document.getElementById('welGoBtn').click();");
  await until(() => session.execute(`return document.getElementById('liveHealth').classList.contains('health-ok')
    && document.querySelectorAll('#towerBody tr').length >= 50;`), 'the race followed live', 120000);
  // A reference bike, which the three panels analyse.
  await session.execute("document.querySelectorAll('#towerBody tr')[3].click();");

  [mainProcess] = webProcesses();
  const alone = await polls(POLLS);

  const fedIn = [];
  for (const [id, toggle, shown] of PANELS) {
    const asked = performance.now();
    await session.execute(`document.querySelector('[data-act="${toggle}"]').click();
      document.querySelector('#${id} .det-btn').click();`);
    await until(async () => (await invokeInPage(session, 'plugin:window|get_all_windows', {})).value.includes(`w_${id}`), `the window w_${id}`);
    await switchTo(`w_${id}`);
    await until(() => session.execute(`return [...document.querySelectorAll(arguments[0])].some((node) => node.textContent.trim() !== '');`, [shown]),
      `w_${id} fed`, 120000);
    fedIn.push(performance.now() - asked);
    await switchTo('main');
  }
  windowProcesses = webProcesses().filter((pid) => pid !== mainProcess);
  const fed = await polls(POLLS);

  // Each poll: when its delta was drawn in each window (the first delta after its start).
  const reached = fed.main.map((mark, i) => {
    const next = fed.main[i + 1]?.start ?? Infinity;
    const own = fed.windows.map((marks) => marks.find((delta) => delta.arrived > mark.start && delta.arrived < next && delta.drawn));
    if (own.some((delta) => !delta)) return null;
    return {
      last: Math.max(...own.map((delta) => delta.drawn)) - mark.start,
      sent: own[0].sent - mark.start,
      applied: median(own.map((delta) => delta.drawn - delta.arrived)),
      travel: median(own.map((delta) => delta.arrived - delta.sent)),
      size: own[0].size,
    };
  }).filter(Boolean);

  const aloneDrawn = median(alone.main.map((mark) => mark.drawn - mark.start));
  const aloneDone = median(alone.main.map((mark) => mark.done - mark.start));
  const fedDone = median(fed.main.map((mark) => mark.done - mark.start));
  const last = median(reached.map((poll) => poll.last));
  const passings = median(alone.main.map((mark) => mark.passings));
  line(`one 5-second poll (${passings} passings), 24-hour race: drawn in the main window alone`, `${aloneDrawn.toFixed(1)} ms (${alone.main.length} polls; its work done ${aloneDone.toFixed(1)} ms)`);
  line('the same, with three detached windows: main\'s work done (deltas built, posted)', `${fedDone.toFixed(1)} ms`);
  line('ratio main with windows / main alone', (fedDone / aloneDone).toFixed(2));
  line('the same poll drawn in the last of the three windows', `${last.toFixed(1)} ms (${reached.length} polls)`);
  line(`  of which: delta sent by main ${median(reached.map((poll) => poll.sent)).toFixed(1)} ms, travel ${median(reached.map((poll) => poll.travel)).toFixed(1)} ms,`
    + ` applied and drawn in a window ${median(reached.map((poll) => poll.applied)).toFixed(1)} ms`, `(delta of ${median(reached.map((poll) => poll.size))} bytes)`);
  line(`ratio last window drawn / main alone drawn (goal <= ${GOAL})`, (last / aloneDrawn).toFixed(2));
  const everywhere = median(fed.main.map((mark, i) => Math.max(mark.done - mark.start, reached[i]?.last ?? Infinity)));
  line(`ratio drawn everywhere (main and the three windows) / main alone (goal <= ${GOAL})`, (everywhere / aloneDone).toFixed(2));
  line('a detached window opened and fed the whole state (24-hour race), each', `${fedIn.map((ms) => `${(ms / 1000).toFixed(1)} s`).join(' / ')}`);
  line('CPU a 5-second interval: main window alone / with the three windows', `${alone.cpu.main.toFixed(0)} ms / ${fed.cpu.main.toFixed(0)} ms`
    + ` (ratio ${(fed.cpu.main / alone.cpu.main).toFixed(2)}; the program's own process ${alone.cpu.ui.toFixed(0)} ms / ${fed.cpu.ui.toFixed(0)} ms)`);
  line(`CPU a 5-second interval: each detached window (${windowProcesses.length} web processes)`, `${fed.cpu.windows.toFixed(0)} ms`);
  const parts = feedParts(20 * 3600, 40);
  line('node, the same 24-hour race: main taking a 5-second batch', `${median(parts.take).toFixed(2)} ms`);
  line('node: building and writing out its delta / a window reading and applying it',
    `${median(parts.build).toFixed(2)} ms / ${median(parts.apply).toFixed(2)} ms`);

  // x3600: the current session replayed from its start, the three windows following.
  for (const [id] of PANELS) {
    await switchTo(`w_${id}`);
    await session.execute(WINDOW_PROBE);
  }
  await switchTo('main');
  await session.execute(`document.getElementById('replayMenuBtn').click();`);
  await until(() => session.execute("return document.getElementById('replayModal').classList.contains('open') && !!document.querySelector('#rmSpeedBtns [data-speed=\"3600\"]');"), 'the replay dialog');
  await session.execute(`
    const select = document.getElementById('rmFile');
    select.value = 'current';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    document.getElementById('rmFrom').value = '0:00:00';
    document.querySelector('#rmSpeedBtns [data-speed="3600"]').click();
    document.querySelector('[data-act="startReplay"]').click();`);
  await sleep(REPLAY_SECONDS * 1000);
  const delays = [];
  for (const [id] of PANELS) {
    const marks = (await marksOf(`w_${id}`)).filter((mark) => mark.drawn);
    delays.push(marks);
  }
  await switchTo('main');
  const spans = delays.map((marks) => {
    const half = Math.max(1, marks.length >> 1);
    const first = marks.slice(0, half);
    const end = marks.slice(-half);
    return {
      count: marks.length,
      rate: marks.length / ((marks.at(-1).arrived - marks[0].arrived) / 1000),
      early: median(first.map((mark) => mark.drawn - mark.sent)),
      late: median(end.map((mark) => mark.drawn - mark.sent)),
      worst: Math.max(...marks.map((mark) => mark.drawn - mark.sent)),
      passings: median(marks.map((mark) => mark.passings)),
    };
  });
  line(`x3600 replay, ${REPLAY_SECONDS} s: deltas a window took`, `${spans.map((span) => span.count).join(' / ')} (${median(spans.map((span) => span.rate)).toFixed(1)} a second, ${median(spans.map((span) => span.passings))} passings each)`);
  line('x3600: sent to drawn in a window, first half of the deltas / second half (no growing queue)',
    `${median(spans.map((span) => span.early)).toFixed(1)} ms / ${median(spans.map((span) => span.late)).toFixed(1)} ms (worst ${Math.max(...spans.map((span) => span.worst)).toFixed(1)} ms)`);
} finally {
  await session.close();
  await server.close();
}
