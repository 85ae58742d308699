// Replay: the state at any race time rebuilt from the passings, its batches, and the
// playback on a fake clock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationSession } from '../../../tools/race_fixtures/index.mjs';
import { pageBatcher } from '../../../frontend/src/core/store.js';
import { claimSession, raceState } from '../../../frontend/src/core/race_state.js';
import { sessionNow } from '../../../frontend/src/core/session_clock.js';
import { historyOf } from '../../../frontend/src/logic/derived.js';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { rankBikes } from '../../../frontend/src/logic/ranking.js';
import { finishTime, raceFinished } from '../../../frontend/src/logic/race_end.js';
import { createReplayCursor, formatClock, parseStartTime, prepareReplay } from '../../../frontend/src/logic/replay.js';
import { clockSeconds } from '../../../frontend/src/logic/track_flags.js';
import { checkSessionFile } from '../../../frontend/src/logic/session_files.js';
import { createPlayer } from '../../../frontend/src/replay/player.js';
import { bikeLaps, sessionOf, stint } from '../support/race_fixtures.mjs';

console.warn = () => {};

const demo = checkSessionFile(demonstrationSession()).document;
const { replay: demoReplay } = prepareReplay(demo);

// What the views read of a session: each bike's stints, stops and best lap, and the standings.
function reading(view) {
  const bikes = {};
  for (const entry of view.entries) {
    const { stints, stops, bestMs, bestLap } = historyOf(view, entry);
    bikes[entry.key] = {
      laps: entry.laps.length,
      stints: stints.map((s) => [s.label, s.firstLap, s.lastLap]),
      stops: stops.map((s) => [s.label, s.inLap, s.outLap, s.duration]),
      bestMs, bestLap,
    };
  }
  const standings = rankBikes(view).map((row) => [row.bike.number, row.pos, row.gap]);
  return { bikes, standings, flags: view.snapshot.race.flag, passings: view.passings };
}

// A fake monotonic clock and a scheduler whose frames the test runs.
function fakeTime() {
  let now = 0;
  const frames = [];
  return {
    now: () => now,
    schedule: (tick) => { frames.push(tick); return () => frames.splice(frames.indexOf(tick), 1); },
    // Runs frames `ms` apart until `until` ms of real time or until no frame is asked for.
    run(until, ms = 1000) {
      while (frames.length && now < until) {
        now += ms;
        frames.shift()();
      }
    },
    at: () => now,
    skip: (ms) => { now += ms; },
  };
}

test('start times read h:mm:ss; anything else is refused', () => {
  const cases = [['0:00:00', 0], ['02:30:00', 9000], ['2:30:00', 9000], [' 7:59:59 ', 28799], ['2:30', null], ['1:75:00', null],
    ['', null], ['1:00:60', null], ['123:00:00', null], ['abc', null]];
  for (const [text, seconds] of cases) {
    const parsed = parseStartTime(text);
    if (seconds === null) assert.match(parsed.error, /h:mm:ss/, text);
    else assert.equal(parsed.seconds, seconds, text);
  }
  assert.equal(formatClock(28799.697), '07:59:59');
});

test('a seek equals applying every passing up to that time, step by step', () => {
  for (const time of [0, 9000, 20000.5]) {
    const seeking = createReplayCursor(demoReplay);
    const sought = loadRaceData(seeking.seek(time)).view;
    const stepping = createReplayCursor(demoReplay);
    const { data } = loadRaceData(stepping.seek(0));
    let view = null;
    for (let t = 0; t < time; t += 611) {
      const batch = stepping.advance(Math.min(t + 611, time));
      if (batch) view = data.apply(batch, { recorded: true }).view;
    }
    view ??= data.view();
    assert.deepEqual(reading(view), reading(sought), `at ${time} s`);
    assert.deepEqual(view.snapshot.race, sought.snapshot.race);
    assert.deepEqual(Object.keys(view.partials).sort(), Object.keys(sought.partials).sort());
  }
});

test('at 2 h 30 the standings stand as at that race time, from the passings', () => {
  const view = loadRaceData(createReplayCursor(demoReplay).seek(9000)).view;
  const { race, cols } = view.snapshot;
  // The header's clock is the file's, which ran 9 min 36 s before the start.
  assert.equal(race.elapsed, '02:39:36');
  assert.equal(race.remaining, '05:29:59');
  assert.equal(race.flag, 'GREEN', 'the final flag comes last');
  assert.ok(cols.race.every((t) => t === null || t <= 9000), 'no passing after the clock');
  const rows = rankBikes(view);
  assert.equal(rows[0].gap, '-');
  assert.equal(race.leaderLap, rows[0].bike.totalLaps);
  for (const { bike } of rows) {
    const laps = view.entries.find((entry) => entry.number === bike.number)?.laps ?? [];
    assert.equal(bike.totalLaps, laps.length ? laps[laps.length - 1] : 0, `bike ${bike.number}`);
    assert.match(bike.gapFirst, /^(-|\+\d+\.\d|\+\d+ Lp\.|)$/);
  }
  // Lap-0 passings are there from the start: bike 30's first stop is R2→R3.
  const thirty = historyOf(view, view.byKey['30']);
  assert.equal(thirty.stints[0].lap0, true);
  assert.equal(thirty.stops[0].label, 'R2\u2192R3');
});

test('a replay run to its end equals the frozen load of the same file', () => {
  const frozen = loadRaceData(demo).view;
  const cursor = createReplayCursor(demoReplay);
  const { data } = loadRaceData(cursor.seek(0));
  let view;
  for (let t = 0; !cursor.ended; t += 3600 / 60) {
    const batch = cursor.advance(t);
    if (batch) view = data.apply(batch, { recorded: true }).view;
  }
  assert.deepEqual(reading(view), reading(frozen));
  assert.deepEqual(view.snapshot.race, frozen.snapshot.race);
  assert.equal(cursor.advance(1e9), null, 'the loop stops after the last passing');
  // The rebuilt standings just before the final header match the file's classification.
  const before = createReplayCursor(demoReplay).seek(demoReplay.end - 0.001);
  const order = [...before.bikes].sort((a, b) => a.pos - b.pos).map((bike) => bike.number);
  assert.deepEqual(order.slice(0, 10), demo.bikes.slice(0, 10).map((bike) => String(bike.number)));
});

test('the demonstration replayed through its end: the flag falls at the winner\'s crossing, the clock runs on to the file\'s', () => {
  const cursor = createReplayCursor(demoReplay);
  const { data } = loadRaceData(cursor.seek(28620));
  const seen = [];
  for (let t = 28620; !cursor.ended; t += 1) {
    const batch = cursor.advance(t);
    const { race } = data.apply(batch ?? {}, { recorded: true }).view.snapshot;
    seen.push({ t, flag: race.flag, elapsed: clockSeconds(race.elapsed), remaining: race.remaining, leaderLap: race.leaderLap });
  }
  // Bike 5 takes the flag on lap 188 at 28,629.697 s; its lap 189 is the cool-down.
  assert.deepEqual([...new Set(seen.map((tick) => tick.flag))], ['GREEN', 'CHEQUERED', 'STOP']);
  assert.equal(seen.find((tick) => tick.flag === 'CHEQUERED').t, 28630);
  assert.ok(seen.filter((tick) => tick.flag !== 'GREEN').every((tick) => tick.leaderLap === 188));
  for (let i = 1; i < seen.length; i += 1) assert.ok(seen[i].elapsed - seen[i - 1].elapsed <= 1, `no jump of the clock at ${seen[i].t} s`);
  assert.deepEqual(seen.at(-1), { t: 28800, flag: 'STOP', elapsed: clockSeconds('08:09:36'), remaining: '00:00:00', leaderLap: 188 });
  // From the flag on there is no pit badge (bike 15 leaves the pits two minutes later).
  const afterFlag = loadRaceData(createReplayCursor(demoReplay).seek(28760)).view;
  assert.equal(raceFinished(afterFlag), true);
  assert.equal(finishTime(afterFlag), 28629.697);
});

test('replayed, a bike that stopped falls laps behind as the leader goes on', () => {
  // Bike 66 retires after lap 12, bike 191 after lap 64, the garage bike 333 stands for
  // hours between its runs; the file's final gaps count against the leader's lap 188.
  const gaps = (time) => {
    const rows = rankBikes(loadRaceData(createReplayCursor(demoReplay).seek(time)).view);
    return Object.fromEntries(['66', '191', '333', '21'].map((number) => [number, rows.find((row) => row.bike.number === number).gap]));
  };
  assert.deepEqual(gaps(3600), { 66: '+13 Lp.', 191: '+1 Lp.', 333: '+22 Lp.', 21: '+22.1' });
  assert.deepEqual(gaps(14400), { 66: '+84 Lp.', 191: '+32 Lp.', 333: '+87 Lp.', 21: '+81.0' });
  const end = gaps(demoReplay.end - 0.001);
  const final = (number) => demo.bikes.find((bike) => String(bike.number) === number).gapFirst;
  assert.deepEqual([end[66], end[191], end[333]], [final('66'), final('191'), final('333')]);
});

test('each lap starts at its own race − t: a sector shows at its instant, also after a missing record', () => {
  // Bike 7: laps 1 and 2, lap 3 never reported, lap 4 timed on its own (141 s from its
  // start); its sectors 36 + 35 + 35 + 35.
  const records = bikeLaps('7', [...stint(1, 2, { t: 140, i1: 36, i2: 35, i3: 35, i4: 34 }),
    { lap: 4, t: 141, i1: 36, i2: 35, i3: null, i4: 35, race: 560 }]);
  const { replay } = prepareReplay(checkSessionFile(sessionOf(records)).document);
  const lapStart = 560 - 141;
  const partialAt = (time) => loadRaceData(createReplayCursor(replay).seek(time)).view.partials['7'] ?? null;
  assert.equal(partialAt(lapStart + 35.9), null, 'nothing before sector 1');
  assert.deepEqual(partialAt(lapStart + 36)?.sector, 1);
  assert.equal(partialAt(lapStart + 36).i1, 36);
  assert.equal(partialAt(lapStart + 36).i2, null);
  assert.equal(partialAt(lapStart + 71).sector, 2);
  assert.equal(partialAt(lapStart + 140).sector, 2, 'a sector after an untimed one waits for the line');
  assert.equal(partialAt(560), null, 'the lap at the line replaces its partial crossings');
  assert.equal(partialAt(300), null, 'the missing lap 3 shows nothing');
});

test('the playback ends after 480 s at ×60 and 8 s at ×3600, on the fake clock, and drives the session clock', () => {
  for (const [speed, seconds] of [[60, 480], [3600, 8]]) {
    const time = fakeTime();
    const player = createPlayer({ now: time.now, schedule: time.schedule });
    const events = [];
    player.subscribe((status, event) => events.push(event));
    assert.deepEqual(player.start(demoReplay, { from: 0, speed, feed: 'demo' }), { ok: true });
    time.run((seconds - 1) * 1000, 1000 / 60 * (speed === 3600 ? 1 : 60));
    assert.equal(player.status().ended, false, `still running before ${seconds} s`);
    assert.ok(Math.abs(sessionNow(raceState.snapshot()) - (seconds - 1) * speed) < speed, 'the session clock follows');
    time.run(seconds * 1000 + 1000, 1000 / 60);
    assert.equal(player.status().ended, true);
    assert.ok(time.at() >= Math.floor(demoReplay.end / speed) * 1000 && time.at() <= seconds * 1000 + 17, `${speed}: ${time.at()}`);
    assert.equal(events.filter((event) => event === 'end').length, 1);
    assert.equal(raceState.snapshot().race.flag, 'STOP');
  }
});

test('stop keeps the position, resume runs on from it; a start past the end clamps; a load takes over', () => {
  const time = fakeTime();
  const player = createPlayer({ now: time.now, schedule: time.schedule });
  player.start(demoReplay, { from: 9000, speed: 60, feed: 'replay' });
  time.run(10_000, 1000);
  assert.equal(player.stop(), true);
  const kept = player.status().position;
  assert.equal(kept, 9000 + 600);
  time.skip(10_000);
  assert.equal(player.status().position, kept, 'a stopped replay stands still');
  assert.equal(sessionNow(raceState.snapshot()), kept);
  assert.equal(player.resume(), true);
  time.run(time.at() + 1000, 1000);
  assert.equal(player.status().position, kept + 60);

  player.start(demoReplay, { from: 40_000, speed: 60, feed: 'replay' });
  assert.equal(player.status().ended, true);
  assert.equal(player.status().position, demoReplay.end);

  player.start(demoReplay, { from: 0, speed: 60, feed: 'replay' });
  const events = [];
  player.subscribe((status, event) => events.push(event));
  claimSession('file').load(sessionOf(bikeLaps('9', stint(1, 2))));
  time.run(time.at() + 2000, 1000);
  assert.deepEqual(events, ['taken']);
  assert.equal(player.status(), null);
  pageBatcher.flush();
});
