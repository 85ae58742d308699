// The national series' live pages: a generated session's classification pages, polled
// every 10 s, read into snapshots and rebuilt into laps; the feed that fetches them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lapsOf, makeNationalSession } from '../../../tools/race_fixtures/index.mjs';
import { classificationPage, pageTimes } from '../../../tools/race_fixtures/national_pages.mjs';
import { outlineOf, parsePage } from '../../../frontend/src/national/classification.js';
import { createNationalFeed } from '../../../frontend/src/national/feed.js';
import {
  advanceSession, parseTime, readClassification, readGap, readTracker, sameNationalSession, sectorsAddUp, sessionIdentity,
  sessionKind, startSession, SUM_TOLERANCE_MS,
} from '../../../frontend/src/logic/national_timing.js';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { historyOf } from '../../../frontend/src/logic/derived.js';
import { NodeParser } from '../support/html_document.mjs';
import { fakeTimers, memoryRaceState } from '../support/live_feed.mjs';

const EPOCH = Date.UTC(2026, 3, 12, 12, 0, 0);
const read = (html) => readClassification(outlineOf(parsePage(html, NodeParser)));

// Follows a session from its pages at the given moments (seconds): the document it
// builds, the last tracker and every step.
function follow(session, times, options = {}) {
  const series = options.series ?? session.source;
  let data = null;
  let tracker = null;
  const steps = [];
  for (const at of times) {
    const page = read(classificationPage(session, at, { series, ...options }));
    assert.ok(page.snapshot, page.error);
    const now = EPOCH + at * 1000;
    if (!tracker) {
      const start = startSession(series, page.snapshot, now);
      data = loadRaceData(start.document).data;
      ({ tracker } = start);
      steps.push(start);
    } else {
      const step = advanceSession(tracker, series, page.snapshot, now);
      const applied = data.apply(step.batch);
      assert.equal(applied.error, undefined);
      ({ tracker } = step);
      steps.push(step);
    }
  }
  return { view: data.apply({}).view, tracker, steps };
}

function lapTimes(view, number) {
  const { cols } = view.snapshot;
  const out = [];
  for (let i = 0; i < view.passings; i += 1) if (String(cols.n[i]) === String(number)) out.push({ lap: cols.lap[i], t: cols.t[i], race: cols.race[i], i1: cols.i1[i], i2: cols.i2[i], i3: cols.i3[i] });
  return out.sort((a, b) => a.lap - b.lap);
}

test('both series\u2019 pages read into the same snapshot: rows, times, gaps, kind, accented and hostile names as text', () => {
  const hostile = '<img src=x onerror="window.__pwned=1">DUPONT Éloïse';
  for (const series of ['fsbk', 'promosport']) {
    const session = makeNationalSession({ kind: 'race', count: 8, minutes: 10, series, seed: 3 });
    const page = read(classificationPage(session, 400, {
      series, riders: { 1: hostile, 2: 'LÆTITIA Zoë-Ñoël' },
      messages: [{ atS: 100, time: '14:05:12', text: 'Drapeau jaune secteur 2 — « chute »' }],
    }));
    assert.ok(page.snapshot, page.error);
    const { snapshot } = page;
    assert.equal(snapshot.kind, 'race');
    assert.equal(snapshot.date, '2026-04-12');
    assert.equal(snapshot.lapColumn, series === 'fsbk');
    assert.equal(snapshot.rows.length, 8);
    assert.deepEqual(snapshot.rows.map((row) => row.pos), [1, 2, 3, 4, 5, 6, 7, 8]);
    assert.equal(snapshot.rows.find((row) => row.number === '1').rider, hostile);
    assert.equal(snapshot.rows.find((row) => row.number === '2').rider, 'LÆTITIA Zoë-Ñoël');
    assert.equal(snapshot.rows[0].gap, '-');
    assert.match(snapshot.rows[1].gap, /^\+\d+\.\d$|^\+\d+ Lp\.$/);
    // The row's last lap is the generated one.
    for (const row of snapshot.rows) {
      const laps = lapsOf(session, Number(row.number)).filter((lap) => lap.race <= 400);
      const last = laps[laps.length - 1];
      assert.equal(row.lastMs, Math.round(last.t * 1000), `${series} ${row.number}`);
      if (series === 'fsbk') assert.equal(row.laps, laps.length);
    }
    assert.deepEqual(snapshot.messages, [{ time: '14:05:12', text: 'Drapeau jaune secteur 2 — « chute »' }]);
  }
});

test('a page that is no classification is refused: between sessions, no title, a table without rows', () => {
  const session = makeNationalSession({ kind: 'practice', count: 4, minutes: 10, seed: 2 });
  assert.match(read(classificationPage(session, 300, { empty: true })).error, /titre/);
  assert.match(read(classificationPage(session, 300, { title: '' })).error, /titre/);
  assert.equal(read(classificationPage(session, 300, { omit: session.bikes.map((bike) => String(bike.number)) })).error, 'classement vide');
  assert.equal(read('<html><body><h1>Maintenance</h1><p>Revenez plus tard</p></body></html>').error, 'pas de classement sur la page');
});

test('times, gaps, kinds and the sector sum read as the sites write them', () => {
  for (const [text, ms] of [['1:38.722', 98722], ["1'38.722", 98722], ['38,72', 38720], ['59.9', 59900], ['1:02:03.4', 3723400],
    ['', null], ['-', null], ['1:75.000', null], ['abc', null]]) assert.equal(parseTime(text), ms, text);
  for (const [text, pos, gap] of [['', 1, '-'], ['+1.234', 2, '+1.2'], ['1 Tour', 5, '+1 Lp.'], ['3 Tours', 6, '+3 Lp.'], ['', 3, '']]) {
    assert.equal(readGap(text, pos), gap, text);
  }
  for (const [title, kind] of [['Superbike — Essais libres 2', 'practice'], ['Qualifications 1', 'qualifying'], ['SUPERPOLE', 'superpole'],
    ['Warm-up', 'warmup'], ['Course 2', 'race'], ['Promosport 1000 — Manche 1', 'race'], ['Parade', '']]) assert.equal(sessionKind(title), kind, title);
  for (const [sectors, lap, adds] of [[[32000, 28000, 38000], 98000, true], [[32001, 28001, 38000], 98000, true],
    [[32000, 28000, 38000 + SUM_TOLERANCE_MS + 1], 98000, false], [[32000, null, 38000], 98000, false], [[31000, 28000, 38000], 98000, false]]) {
    assert.equal(sectorsAddUp(sectors, lap), adds, JSON.stringify(sectors));
  }
});

test('pages every 10 s rebuild every lap of a lap-counting page, sectors only where they add up', () => {
  const session = makeNationalSession({ kind: 'race', count: 6, minutes: 12, seed: 5 });
  const { view } = follow(session, pageTimes(session, 10));
  for (const bike of session.bikes) {
    const expected = lapsOf(session, bike.number);
    const got = lapTimes(view, bike.number);
    assert.deepEqual(got.map((lap) => [lap.lap, lap.t]), expected.map((lap) => [lap.lap, lap.t]), `bike ${bike.number}`);
    for (const lap of got) {
      if (lap.i1 === null) continue;
      assert.ok(Math.abs(lap.i1 + lap.i2 + lap.i3 - lap.t) < 0.003, `bike ${bike.number} lap ${lap.lap}`);
    }
    // From its first lap on, the race time is the sum of the lap times.
    const last = got[got.length - 1];
    assert.ok(Math.abs(last.race - expected[expected.length - 1].race) < 0.01);
  }
  // Seen later in the lap (a slow answer), the sectors shown are partly the lap in
  // progress's: they do not add up to the last lap, which keeps its time alone.
  const late = follow(session, pageTimes(session, 35), { inProgress: true }).view;
  const laps = session.bikes.flatMap((bike) => lapTimes(late, bike.number));
  assert.ok(laps.some((lap) => lap.i1 === null && lap.t !== null));
  for (const lap of laps) if (lap.i1 !== null) assert.ok(Math.abs(lap.i1 + lap.i2 + lap.i3 - lap.t) < 0.003);
});

test('two identical lap times in a row are two laps where the page counts laps', () => {
  const session = makeNationalSession({ kind: 'race', count: 4, minutes: 10, seed: 7 });
  const { cols } = session;
  // Bike 1 rides its lap 3 in exactly its lap 2's time.
  const rows = cols.n.map((n, i) => i).filter((i) => String(cols.n[i]) === '1').sort((a, b) => cols.lap[a] - cols.lap[b]);
  const shift = cols.t[rows[1]] - cols.t[rows[2]];
  cols.t[rows[2]] = cols.t[rows[1]];
  [cols.i1[rows[2]], cols.i2[rows[2]], cols.i3[rows[2]]] = [cols.i1[rows[1]], cols.i2[rows[1]], cols.i3[rows[1]]];
  for (const i of rows.slice(2)) cols.race[i] = Math.round((cols.race[i] + shift) * 1000) / 1000;
  const { view } = follow(session, pageTimes(session, 10));
  const got = lapTimes(view, 1);
  assert.equal(got[1].t, got[2].t);
  assert.deepEqual(got.map((lap) => lap.lap), lapsOf(session, 1).map((lap) => lap.lap));
});

test('an outage longer than a lap: the laps not seen have no time, the count goes on and no stop is made of it', () => {
  for (const series of ['fsbk', 'promosport']) {
    const session = makeNationalSession({ kind: 'race', count: 5, minutes: 12, seed: 9, series });
    // Nothing between 200 s and 420 s: two laps or so of every bike go by unseen.
    const times = pageTimes(session, 10).filter((at) => at < 200 || at > 420);
    const { view } = follow(session, times, { series });
    for (const bike of session.bikes) {
      const expected = lapsOf(session, bike.number);
      const got = lapTimes(view, bike.number);
      const numbers = got.map((lap) => lap.lap);
      assert.deepEqual(numbers, numbers.map((_, i) => numbers[0] + i), `${series} ${bike.number}: no gap in the count`);
      const unseen = got.filter((lap) => lap.t === null);
      assert.ok(unseen.length >= 1, `${series} ${bike.number}`);
      if (series === 'fsbk') assert.equal(got.length, expected.length);
      const races = got.map((lap) => lap.race);
      assert.deepEqual(races, [...races].sort((a, b) => a - b));
      const entry = view.byKey[String(bike.number)];
      assert.equal(historyOf(view, entry).stops.length, 0, `${series} ${bike.number}: no stop`);
    }
  }
});

test('without a lap column, laps count from when the page started watching', () => {
  const session = makeNationalSession({ kind: 'practice', count: 4, minutes: 15, seed: 4, series: 'promosport' });
  const times = pageTimes(session, 10, 300);
  const { view } = follow(session, times, { series: 'promosport' });
  assert.equal(view.snapshot.race.lapsCounted, 'watching');
  for (const bike of session.bikes) {
    const seen = lapsOf(session, bike.number).filter((lap) => lap.race >= 290);
    const got = lapTimes(view, bike.number);
    assert.equal(got[0].lap, 1);
    assert.deepEqual(got.map((lap) => lap.t), seen.map((lap) => lap.t), `bike ${bike.number}`);
  }
});

test('a bike missing from one page keeps its laps, a bike appearing later is new, a repeated message is one', () => {
  const session = makeNationalSession({ kind: 'race', count: 5, minutes: 10, seed: 6 });
  const messages = [{ atS: 50, time: '14:01:00', text: 'Départ donné' }, { atS: 250, time: '14:04:20', text: 'Drapeau jaune' }];
  const times = pageTimes(session, 10);
  let tracker = null;
  let document = null;
  const newBikes = [];
  const allMessages = [];
  for (const at of times) {
    const omit = at < 150 ? ['5'] : (at === 300 ? ['2'] : []);
    const snapshot = read(classificationPage(session, at, { omit, messages })).snapshot;
    const step = tracker ? advanceSession(tracker, 'fsbk', snapshot, EPOCH + at * 1000) : startSession('fsbk', snapshot, EPOCH + at * 1000);
    if (!tracker) document = step.document;
    else newBikes.push(...step.newBikes);
    allMessages.push(...step.messages);
    ({ tracker } = step);
  }
  assert.deepEqual(newBikes, ['5']);
  assert.deepEqual(allMessages.map((message) => message.text), ['Départ donné', 'Drapeau jaune']);
  assert.equal(tracker.bikes['2'].laps, lapsOf(session, 2).length);
  assert.equal(document.source, 'fsbk');
});

test('a session is its series, title and day: a new title is a new session, a restart carries on', () => {
  const practice = makeNationalSession({ kind: 'practice', count: 4, minutes: 10, seed: 1 });
  const qualifying = makeNationalSession({ kind: 'qualifying', count: 4, minutes: 10, seed: 1 });
  const a = read(classificationPage(practice, 300)).snapshot;
  const b = read(classificationPage(practice, 310)).snapshot;
  const c = read(classificationPage(qualifying, 10)).snapshot;
  const undated = read(classificationPage(practice, 300, { date: '' })).snapshot;
  const id = (snapshot) => sessionIdentity('fsbk', snapshot, EPOCH);
  assert.ok(sameNationalSession(id(a), id(b)));
  assert.ok(!sameNationalSession(id(a), id(c)));
  assert.ok(!sameNationalSession(id(a), sessionIdentity('promosport', a, EPOCH)));
  assert.deepEqual(id(undated), { source: 'fsbk', event: a.title, session: '2026-04-12' });
  // What the backup keeps of a tracker comes back as it was; a damaged one does not.
  const { tracker } = startSession('fsbk', a, EPOCH);
  assert.deepEqual(readTracker(JSON.parse(JSON.stringify(tracker))), tracker);
  assert.equal(readTracker({ ...tracker, bikes: { __proto__: { laps: 1 } } }).bikes.laps, undefined);
  assert.equal(readTracker({ ...tracker, bikes: { 7: { laps: -1 } } }), null);
});

// ---- the feed ----------------------------------------------------------------------------

function scriptedPages() {
  const calls = [];
  return {
    calls,
    fetchPage: (url) => new Promise((resolve, reject) => calls.push({ url, resolve, reject })),
    open: () => calls.filter((call) => !call.done),
    answer(html) {
      const call = calls.find((item) => !item.done);
      call.done = true;
      call.resolve(html);
    },
    fail(message) {
      const call = calls.find((item) => !item.done);
      call.done = true;
      call.reject(new Error(message));
    },
  };
}

function feedFixture() {
  const timers = fakeTimers(EPOCH);
  const state = memoryRaceState();
  const pages = scriptedPages();
  const loads = [];
  const feed = createNationalFeed({
    series: 'fsbk', url: 'https://live.fsbk.example/chrono', fetchPage: pages.fetchPage,
    outline: (html) => outlineOf(parsePage(html, NodeParser)),
    claimSession: () => {
      const claim = state.claim();
      return { ...claim, load: (document) => { loads.push(document.race.name); return claim.load(document); } };
    },
    readState: state.read, timers, wallClock: timers.wall,
  });
  return { timers, state, pages, loads, feed };
}

test('one fetch at a time, the next 10 s after the answer; a late answer after Stop writes nothing', async () => {
  const session = makeNationalSession({ kind: 'race', count: 4, minutes: 10, seed: 2 });
  const { timers, state, pages, feed } = feedFixture();
  feed.start();
  assert.equal(pages.calls.length, 1);
  assert.equal(pages.calls[0].url, 'https://live.fsbk.example/chrono');
  // A slow answer: nothing else is asked meanwhile.
  await timers.advance(14000);
  assert.equal(pages.calls.length, 1);
  pages.answer(classificationPage(session, 200));
  await timers.advance(9000);
  assert.equal(pages.calls.length, 1);
  assert.equal(feed.status().health, 'ok');
  await timers.advance(1000);
  assert.equal(pages.calls.length, 2);
  const passings = state.view().passings;
  feed.stop();
  pages.answer(classificationPage(session, 400));
  await timers.advance(30000);
  assert.equal(state.view().passings, passings);
  assert.equal(pages.calls.length, 2);
  assert.equal(feed.status().phase, 'off');
});

test('a failed fetch or a page between sessions changes nothing; a new title loads a new session', async () => {
  const practice = makeNationalSession({ kind: 'practice', count: 4, minutes: 10, seed: 3 });
  const qualifying = makeNationalSession({ kind: 'qualifying', count: 5, minutes: 10, seed: 3 });
  const { timers, state, pages, loads, feed } = feedFixture();
  feed.start();
  pages.answer(classificationPage(practice, 300));
  await timers.advance(10000);
  pages.fail('HTTP 503');
  await timers.advance(10000);
  assert.equal(feed.status().health, 'err');
  assert.equal(feed.status().error, 'HTTP 503');
  pages.answer(classificationPage(practice, 320, { empty: true }));
  await timers.advance(10000);
  assert.equal(feed.status().health, 'err');
  assert.deepEqual(loads, ['Superbike — Essais']);
  pages.answer(classificationPage(practice, 340));
  await timers.advance(10000);
  assert.equal(feed.status().health, 'ok');
  pages.answer(classificationPage(qualifying, 60));
  await timers.advance(10000);
  assert.deepEqual(loads, ['Superbike — Essais', 'Superbike — Qualifications']);
  assert.equal(state.view().snapshot.bikes.length, 5);
  assert.equal(state.view().snapshot.race.session_type, 'qualifying');
  feed.stop();
});
