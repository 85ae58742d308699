import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeRace } from '../../../tools/race_fixtures/index.mjs';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { toDocument } from '../../../frontend/src/logic/snapshot.js';
import { checkRequest, clockReading, createFollower, fromMain, viewDelta, wholeDocument } from '../../../frontend/src/logic/window_feed.js';
import { idMaker, logEntries, logText, readEntry, withEntry, withoutEntry } from '../../../frontend/src/logic/race_log.js';
import { towerRows } from '../../../frontend/src/logic/tower.js';
import { NEUTRAL_FILTERS } from '../../../frontend/src/logic/filters.js';
import { PASSING_COLUMNS } from '../../../frontend/src/logic/snapshot.js';
import { createLiveFeed } from '../../../frontend/src/live/feed.js';
import { createTimingClient } from '../../../frontend/src/live/timing_client.js';
import { startTimingServer, TEST_TIMING_KEY } from '../../support/timing_server.mjs';
import { memoryRaceState } from '../support/live_feed.mjs';

// A race fed in batches as the timing brings it: each batch the passings of one span of race time.
function batchesOf(document, spans) {
  const { cols } = document;
  const order = cols.race.map((_, row) => row).filter((row) => Number.isFinite(cols.race[row])).sort((a, b) => cols.race[a] - cols.race[b]);
  const pick = (rows) => Object.fromEntries(Object.entries(cols).map(([key, column]) => [key, rows.map((row) => column[row])]));
  const bounds = spans.map((end) => order.findIndex((row) => cols.race[row] > end)).map((index) => (index < 0 ? order.length : index));
  return bounds.map((end, i) => pick(order.slice(i ? bounds[i - 1] : 0, end)));
}

const rowsOf = (view) => towerRows(view, {
  selection: { bikes: [], reference: null, pinned: [] }, filters: NEUTRAL_FILTERS, threshold: 10,
}).rows.map((row) => [row.number, row.laps, row.gap, row.gapPrev, row.lastMs, row.stops]);

test('a window fed the whole state then the deltas holds the same session as the main window', () => {
  const race = makeRace({ hours: 2, count: 12, seed: 4 });
  const [first, ...rest] = batchesOf(race, [1800, 2400, 3000, 3600, 4500, 7200]);
  const mainData = loadRaceData({ ...race, cols: first });
  let mainView = mainData.view;
  // The window loads what main holds at its "ready"…
  const follower = loadRaceData(toDocument(mainView.snapshot));
  let windowView = follower.view;
  for (const [index, cols] of rest.entries()) {
    const before = mainView;
    const log = index === 2 ? [{ id: 'a-1', t: 3000, icon: '🌧', key: 'jr_rain', text: 'Pluie' }] : before.snapshot.raceLog;
    mainView = mainData.data.apply({ cols, race: { ...before.snapshot.race, elapsed: `0${index}:00:00` }, ...(log ? { raceLog: log } : {}) }).view;
    // …then each delta, merged as the main window sends it.
    const batch = viewDelta(before, mainView);
    windowView = follower.data.apply(JSON.parse(JSON.stringify(batch)), { recorded: true }).view;
  }
  assert.deepEqual(rowsOf(windowView), rowsOf(mainView));
  assert.deepEqual(windowView.snapshot.raceLog, mainView.snapshot.raceLog);
  assert.equal(windowView.snapshot.race.elapsed, mainView.snapshot.race.elapsed);
  assert.equal(viewDelta(mainView, mainView), null, 'nothing changed, nothing sent');
});

async function until(condition, what, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`still waiting: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// Everything the timing gave, and the tower as it is drawn at that race time.
function shown(view, now) {
  const { cols } = view.snapshot;
  const rows = towerRows(view, {
    selection: { bikes: [], reference: null, pinned: [] }, filters: NEUTRAL_FILTERS, threshold: 10, now, lastPassing: now,
  }).rows;
  return {
    tower: JSON.parse(JSON.stringify(rows)),
    passings: Array.from(cols.n, (_, i) => PASSING_COLUMNS.map((key) => cols[key][i])),
    partials: { ...view.partials },
    bikes: view.snapshot.bikes,
  };
}

test('a window fed the whole state then the deltas of a live race shows main\'s tower after each batch: the lap in progress and late reads too', async () => {
  const race = makeRace({ hours: 1, count: 10, seed: 5, classes: { EWC: 6, SST: 4 } });
  // Bike 4's speed trap and last sector of lap 5 come 30 s late (still its last lap), bike 9's after its next lap.
  const lateFills = [{ number: '4', lap: 5, after: 30000 }, { number: '9', lap: 5, after: 200000 }];
  const server = await startTimingServer({
    tls: false,
    events: [{ id: 'ewc-test', name: 'Test 1 Hour', circuit: 'Suzuka', sessions: [{ id: 's-race', snapshot: race, durationMs: 3600000, lateFills }] }],
  });
  const state = memoryRaceState();
  const feed = createLiveFeed({
    request: createTimingClient({ origin: server.origin, key: () => TEST_TIMING_KEY }),
    claimSession: () => state.claim(), readState: state.read, pollMs: 15, slowMs: 150, timeoutMs: 1000,
  });
  try {
    server.pause();
    server.setRaceTime(600000);
    feed.start({ event: 'ewc-test', session: 's-race' });
    await until(() => feed.status().phase === 'live', 'the first download');
    // The window says "ready" mid-race: it loads the whole state as the feed sends it.
    let sent = state.view();
    let follower = loadRaceData(JSON.parse(JSON.stringify(wholeDocument(sent))));
    assert.deepEqual(shown(follower.view, 600), shown(sent, 600));
    let windowView = follower.view;
    const carried = { partials: 0, fills: 0 };
    const speedOf = (view, number, lap) => {
      const { cols } = view.snapshot;
      return cols.i5[Array.from(cols.n).findIndex((n, i) => n === number && cols.lap[i] === lap)];
    };
    for (let step = 1, raceMs = 606000; raceMs <= 1260000; step += 1, raceMs += 6000) {
      server.setRaceTime(raceMs);
      const from = server.timingRequests().length;
      await until(() => server.timingRequests().length >= from + 2, `the polls at ${raceMs} ms`);
      // One poll in three is merged into the next delta, as at high replay speeds.
      if (step % 3 === 0) continue;
      const now = state.view();
      const batch = viewDelta(sent, now);
      if (batch?.partials) carried.partials += 1;
      if (batch?.cols && batch.cols.n.some((n, i) => lateFills.some((late) => late.number === n && late.lap === batch.cols.lap[i]) && batch.cols.i5[i] !== null)) carried.fills += 1;
      if (batch) windowView = follower.data.apply(JSON.parse(JSON.stringify(batch)), { recorded: true }).view;
      sent = now;
      assert.deepEqual(shown(windowView, raceMs / 1000), shown(now, raceMs / 1000), `at ${raceMs} ms`);
    }
    assert.ok(carried.partials > 50, `laps in progress carried ${carried.partials} times`);
    assert.equal(carried.fills, 2, 'each late read carried once');
    for (const { number, lap } of lateFills) assert.ok(speedOf(windowView, number, lap) > 200, `bike ${number} lap ${lap} filled`);
  } finally {
    feed.stop();
    await server.close();
  }
});

test('the follower counts the messages: a gap asks for the whole state, and nothing is taken until it comes', () => {
  const seen = [];
  const follower = createFollower({
    full: (message) => seen.push(`full ${message.seq}`),
    delta: (message) => seen.push(`delta ${message.seq}`),
    clock: () => seen.push('clock'),
    resync: () => seen.push('resync'),
  });
  const steps = [
    [{ kind: 'delta', seq: 3 }, 'ignored'], // before the whole state
    [{ kind: 'full', seq: 5 }, 'full'],
    [{ kind: 'delta', seq: 6 }, 'delta'],
    [{ kind: 'clock', seq: 7, clock: {} }, 'clock'],
    [{ kind: 'delta', seq: 9 }, 'gap'], // 8 lost
    [{ kind: 'delta', seq: 10 }, 'ignored'],
    [{ kind: 'full', seq: 10 }, 'full'],
    [{ kind: 'delta', seq: 11 }, 'delta'],
    [{ kind: 'delta', seq: '12' }, 'ignored'],
    [{ kind: 'other', seq: 12 }, 'ignored'],
  ];
  for (const [message, outcome] of steps) assert.equal(follower.take(message), outcome, JSON.stringify(message));
  assert.deepEqual(seen, ['full 5', 'delta 6', 'clock', 'resync', 'full 10', 'delta 11']);
});

test('the clock runs on at its rate from the reading: live, replay ×60, frozen', () => {
  const cases = [[{ race: 100, at: 1000, rate: 1 }, 3500, 102.5], [{ race: 100, at: 1000, rate: 60 }, 2000, 160],
    [{ race: 100, at: 1000, rate: 0 }, 9000, 100], [null, 9000, null], [{ race: null, at: 0, rate: 1 }, 1, null]];
  for (const [clock, at, expected] of cases) assert.equal(clockReading(clock, at), expected, JSON.stringify(clock));
});

test('the main window hears only its own windows, each request on its short list; the secondary ones only main', () => {
  const opened = new Set(['w_journalFloat', 'w_mirror']);
  const origin = 'qiro://localhost';
  const journal = { window: 'w_journalFloat', origin };
  const entry = { icon: '💬', text: 'Pneus froids' };
  const cases = [
    ['ready from a window of ours', { kind: 'ready' }, journal, { kind: 'ready', from: 'w_journalFloat' }],
    ['an entry', { kind: 'log-add', entry }, journal, { kind: 'log-add', entry, from: 'w_journalFloat' }],
    ['a quick entry', { kind: 'log-add', entry: { icon: '🌧', key: 'jr_rain', text: 'Pluie' } }, journal,
      { kind: 'log-add', entry: { icon: '🌧', key: 'jr_rain', text: 'Pluie' }, from: 'w_journalFloat' }],
    ['a deletion', { kind: 'log-remove', id: 'mj2-3' }, journal, { kind: 'log-remove', id: 'mj2-3', from: 'w_journalFloat' }],
    ['a window we did not open', { kind: 'ready' }, { window: 'w_other', origin }, null],
    ['main itself', { kind: 'ready' }, { window: 'main', origin }, null],
    ['another origin', { kind: 'ready' }, { window: 'w_mirror', origin: 'https://example.com' }, null],
    ['no sender', { kind: 'ready' }, null, null],
    ['an unknown request', { kind: 'load', path: '/etc/passwd' }, journal, null],
    ['a request named after a prototype member', { kind: 'constructor' }, journal, null],
    ['an empty note', { kind: 'log-add', entry: { icon: '💬', text: '  ' } }, journal, null],
    ['a key not on the buttons', { kind: 'log-add', entry: { icon: '🌧', key: 'set_api_key', text: 'x' } }, journal, null],
    ['an id of another shape', { kind: 'log-remove', id: '../x' }, journal, null],
    ['not an object', ['ready'], journal, null],
  ];
  for (const [what, payload, source, expected] of cases) assert.deepEqual(checkRequest(payload, source, opened, origin), expected, what);
  assert.equal(fromMain({ window: 'main', origin }), true);
  assert.equal(fromMain({ window: 'w_mirror', origin }), false, 'a secondary window posing as main');
  assert.equal(fromMain(null), false);
});

test('race log: entries get ids and the session clock\'s time, go by id, and export as text in race-time order', () => {
  const makeId = idMaker(() => 1765880000000);
  let log = withEntry(undefined, { icon: '🚗', key: 'jr_sc', text: 'Safety Car' }, 5400, makeId);
  log = withEntry(log, { icon: '💬', text: 'Pluie annoncée <b>T1</b>' }, 3723.9, makeId);
  // An entry of an older file without id can be deleted too.
  log = [...log, { t: 60, icon: '⚠', text: 'Incident' }];
  const entries = logEntries(log);
  assert.deepEqual(entries.map((entry) => entry.id), ['mj8fcwe8-1', 'mj8fcwe8-2', 'old-2']);
  assert.equal(logText(entries, { title: 'Journal de course', session: 'Suzuka 8 Hours — Race' }),
    'Journal de course — Suzuka 8 Hours — Race\n\n00:01:00  ⚠  Incident\n01:02:03  💬  Pluie annoncée <b>T1</b>\n01:30:00  🚗  Safety Car\n');
  assert.deepEqual(withoutEntry(log, 'mj8fcwe8-1').map((entry) => entry.id), ['mj8fcwe8-2', 'old-2']);
  assert.deepEqual(withoutEntry(log, 'old-2').map((entry) => entry.id), ['mj8fcwe8-1', 'mj8fcwe8-2']);
  assert.equal(withoutEntry(log, 'nothing'), null);
  assert.equal(readEntry({ icon: '💬', text: 'x'.repeat(900) }).text.length, 500);
  assert.equal(readEntry({ icon: 'x'.repeat(20), text: 'a' }), null);
  // An id already in the log is never given again.
  let count = 0;
  const repeating = () => (count++ < 2 ? 'mj8fcwe8-1' : 'fresh-1');
  assert.equal(withEntry(log, { icon: '💬', text: 'b' }, 1, repeating).at(-1).id, 'fresh-1');
});
