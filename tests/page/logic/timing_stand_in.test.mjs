// The live feed against the timing API's stand-in, over HTTP on 127.0.0.1: a race
// followed through duplicates, an outage, a cut connection, lap gaps and the lines the
// timing re-sends after the flag ends exactly as one full download at that moment.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createLiveFeed } from '../../../frontend/src/live/feed.js';
import { createTimingClient } from '../../../frontend/src/live/timing_client.js';
import { NEUTRAL_FILTERS } from '../../../frontend/src/logic/filters.js';
import { ABERRANT } from '../../../frontend/src/logic/lap_flags.js';
import { rankBikes } from '../../../frontend/src/logic/ranking.js';
import { PASSING_COLUMNS } from '../../../frontend/src/logic/snapshot.js';
import { towerRows } from '../../../frontend/src/logic/tower.js';
import { makeNationalSession, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { startTimingServer, TEST_TIMING_KEY } from '../../support/timing_server.mjs';
import { memoryRaceState } from '../support/live_feed.mjs';

const TARGET = { event: 'ewc-test', session: 's-race' };

// Generous: on a loaded machine a download of the stand-in can outlast the feed's own
// one-second limit once or twice before it comes; a met condition ends the wait at once.
async function until(condition, what, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`still waiting: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

function follow(server, pollMs = 15) {
  const state = memoryRaceState();
  const feed = createLiveFeed({
    request: createTimingClient({ origin: server.origin, key: () => TEST_TIMING_KEY }),
    claimSession: () => state.claim(), readState: state.read, pollMs, slowMs: 150, timeoutMs: 1000,
  });
  feed.start(TARGET);
  return { state, feed };
}

// Everything the timing gives, in an order that does not depend on when it came.
function contents(view) {
  const { cols, bikes, race } = view.snapshot;
  const rows = Array.from(cols.n, (_, i) => PASSING_COLUMNS.map((key) => cols[key][i]))
    .sort((a, b) => a[0].localeCompare(b[0]) || a[1] - b[1]);
  return {
    rows, race, bikes: [...bikes].sort((a, b) => a.number.localeCompare(b.number)), partials: view.partials,
  };
}

test('a race followed through faults ends as one full download at that moment', async () => {
  const race = makeRace({ hours: 1, count: 10, seed: 5, classes: { EWC: 6, SST: 4 } });
  const server = await startTimingServer({
    tls: false, pageSize: 150,
    events: [{ id: 'ewc-test', name: 'Test 1 Hour', circuit: 'Suzuka', sessions: [{
      id: 's-race', snapshot: race, durationMs: 3600000, resends: true, lapGaps: [{ number: '3', lap: 7 }, { number: '5', lap: 12 }],
    }] }],
  });
  const feeds = [];
  try {
    server.pause();
    server.setRaceTime(300000);
    const followed = follow(server);
    feeds.push(followed.feed);
    await until(() => followed.feed.status().phase === 'live', 'the first download');
    const polls = () => server.timingRequests().length;
    const step = async (raceMs, count = 2) => {
      server.setRaceTime(raceMs);
      const from = polls();
      await until(() => polls() >= from + count, `${count} polls at ${raceMs}`);
    };
    await step(600000);
    server.faults.duplicates = true;
    await step(900000);
    await step(1000000);
    server.faults.duplicates = false;
    // An outage of ten race minutes, ending while race control's Safety Car message is
    // still kept by the API, then a cut connection.
    server.faults.status = 500;
    await step(1200000, 3);
    await step(1500000, 3);
    assert.equal(followed.feed.status().health, 'err');
    server.faults.status = 0;
    server.faults.drop = true;
    await step(1550000, 2);
    server.faults.drop = false;
    await step(1650000);
    assert.equal(followed.feed.status().health, 'ok');
    await step(2700000);
    const { endMs } = server.session('s-race');
    server.setRaceTime(endMs + 1000);
    const head = server.head('s-race');
    await until(() => server.timingRequests().filter((r) => r.search === `?since=${head}`).length >= 2, 'the catch-up');
    assert.equal(followed.feed.status().health, 'ok');
    assert.ok(server.maxInFlight() === 1, 'never two requests at once');

    const fresh = follow(server);
    feeds.push(fresh.feed);
    await until(() => fresh.feed.status().phase === 'live', 'the full download');
    const followedView = followed.state.view();
    const freshView = fresh.state.view();
    assert.ok(freshView.passings > 200);
    assert.deepEqual(contents(followedView), contents(freshView));
    assert.ok(followedView.snapshot.bikes.every((bike) => !bike.pitIn && !bike.pitOut), 'no badge after the flag');
    // The race-control log is what a late download cannot give back.
    const texts = (view) => view.snapshot.raceControl.map((message) => message.text);
    assert.ok(texts(freshView).every((text) => texts(followedView).includes(text)));
    assert.ok(texts(followedView).includes('SAFETY CAR EN PISTE') && !texts(freshView).includes('SAFETY CAR EN PISTE'));
    assert.deepEqual(followedView.snapshot.flagHistory.map((entry) => entry.state), ['green', 'sc', 'green', 'chequered']);
    followed.feed.stop();
    fresh.feed.stop();
    assert.ok(server.requests.every((request) => request.key === TEST_TIMING_KEY && !request.search.includes(TEST_TIMING_KEY)));
  } finally {
    for (const feed of feeds) feed.stop();
    await server.close();
  }
});

test('a qualifying followed from the pits at 5 s polls: no flying lap is taken for a glitch, the planted one is', async () => {
  // The bikes leave the pits together: 22 out laps of about 150 s come in first, then laps of about 95 s.
  const qualifying = makeNationalSession({ kind: 'qualifying', count: 22, minutes: 13, outLapMs: 54000, seed: 4 });
  const glitch = qualifying.cols.n.findIndex((n, i) => n === qualifying.bikes[5].number && qualifying.cols.lap[i] === 5);
  qualifying.cols.t[glitch] = 12.3;
  const server = await startTimingServer({
    tls: false,
    events: [{ id: 'ewc-test', name: 'Test', circuit: 'Val-Clair', sessions: [{ id: 's-race', snapshot: qualifying, type: 'qualifying', durationMs: 780000 }] }],
  });
  const { state, feed } = (() => {
    server.pause();
    server.setRaceTime(0);
    return follow(server, 1);
  })();
  try {
    await until(() => feed.status().phase === 'live', 'the first download');
    const flagged = (view) => Array.from({ length: view.passings }, (_, row) => row).filter((row) => view.flags[row] & ABERRANT);
    for (let raceMs = 5000; raceMs <= 1080000; raceMs += raceMs < 420000 ? 5000 : 60000) {
      server.setRaceTime(raceMs);
      const from = server.timingRequests().length;
      await until(() => server.timingRequests().length >= from + 2, `the polls at ${raceMs}`);
      const view = state.view();
      const { cols } = view.snapshot;
      assert.deepEqual(flagged(view).map((row) => [cols.n[row], cols.lap[row]]),
        cols.t.slice(0, view.passings).includes(12.3) ? [[String(qualifying.bikes[5].number), 5]] : [], `at ${raceMs} ms`);
      const real = cols.t.slice(0, view.passings).filter((t, row) => t > 13 && cols.lap[row] >= 1);
      assert.equal(rankBikes(view)[0].bestMs, real.length ? Math.round(Math.min(...real) * 1000) : null, `pole at ${raceMs} ms`);
    }
    assert.equal(state.view().passings, 176);
  } finally {
    feed.stop();
    await server.close();
  }
});

// The flag changes the stand-in publishes for a race of the generator that carries them.
const flagsOf = (race) => race.flagHistory.map((entry) => ({ t: Math.round(entry.t * 1000), flag: entry.flag }));

for (const [what, options] of [
  ['a race', {}],
  ['a race stopped by a red flag for half an hour: the bikes wait in the pit lane and leave it at the restart', { redFlags: [[3000000, 4800000]], safetyCars: [] }],
]) test(`${what}, followed live: a stop the timing reports only with its out lap shows "↗" and "PIT IN", then "PIT OUT", never "✕"`, async () => {
  // As in the demonstration, the timing leaves the pit-in lap out: the stop's first sign
  // is the first sector of the out lap, whose time holds the pit-in lap and the stop.
  const race = makeRace({ hours: 2, count: 10, seed: 5, classes: { EWC: 10 }, ...options });
  const { cols } = race;
  const stops = [];
  for (let row = 0; row < cols.n.length; row += 1) {
    if (cols.pin[row] === 1) stops.push({ number: String(cols.n[row]), from: cols.race[row] - cols.t[row], to: cols.race[row], seen: new Set() });
  }
  assert.ok(stops.length >= 8 && stops.filter((stop) => stop.to - stop.from > 360).length >= 7);
  const server = await startTimingServer({
    tls: false,
    events: [{ id: 'ewc-test', name: 'Test', circuit: 'Suzuka', sessions: [{
      id: 's-race', snapshot: race, durationMs: 7200000, ...(race.flagHistory ? { flags: flagsOf(race) } : {}),
    }] }],
  });
  server.pause();
  server.setRaceTime(0);
  const { state, feed } = follow(server, 1);
  try {
    await until(() => feed.status().phase === 'live', 'the first download');
    for (let now = 10; now < 7300; now += 10) {
      const open = stops.filter((stop) => stop.from < now && now < stop.to + 60);
      if (!open.length && now % 600) continue;
      server.setRaceTime(now * 1000);
      const from = server.timingRequests().length;
      await until(() => server.timingRequests().length >= from + 2, `the polls at ${now} s`);
      const rows = new Map(towerRows(state.view(), {
        selection: { bikes: [], reference: null, pinned: [] }, filters: NEUTRAL_FILTERS, threshold: 10, now, lastPassing: now,
      }).rows.map((row) => [row.number, row]));
      for (const stop of open) {
        const row = rows.get(stop.number);
        if (row.status !== 'track' || row.pitPhase) stop.seen.add(row.status === 'stopped' ? '✕' : `${row.status}:${row.pitPhase}`);
      }
    }
  } finally {
    feed.stop();
    await server.close();
  }
  const counts = {};
  for (const stop of stops) for (const seen of stop.seen) counts[seen] = (counts[seen] ?? 0) + 1;
  assert.deepEqual(counts, { 'outLap:outLap': stops.length, 'track:out': stops.length });
});
