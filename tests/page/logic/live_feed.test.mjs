// The live feed with its timers, clocks and API in the test's hands: the download, the
// poll's schedule and cursor, health, the outage and its catch-up, Stop, another
// session, a restart on the same session, the clocks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createLiveFeed, estimateOffset } from '../../../frontend/src/live/feed.js';
import { TimingError } from '../../../frontend/src/live/timing_client.js';
import { initialHealth, nextHealth } from '../../../frontend/src/logic/live_health.js';
import { rankBikes } from '../../../frontend/src/logic/ranking.js';
import { fakeTimers, memoryRaceState, passing, scriptedApi, timingAnswer } from '../support/live_feed.mjs';

const TARGET = { event: 'e1', session: 's1' };

function setUp(options = {}) {
  const timers = fakeTimers();
  const api = scriptedApi();
  const state = memoryRaceState();
  const statuses = [];
  const notices = [];
  const feed = createLiveFeed({
    request: api.request, claimSession: () => state.claim(), readState: state.read, timers,
    monotonic: timers.now, wallClock: timers.wall, onStatus: (status) => statuses.push(status), onNotice: (notice) => notices.push(notice),
    ...options,
  });
  const health = () => feed.status().health;
  return { timers, api, state, feed, statuses, notices, health };
}

const laps = (number, from, to, t = 100, fields = {}) => Array.from({ length: to - from + 1 }, (_, i) => passing(number, from + i, t, (from + i) * t, fields));

test('the health follows how late and whether the answers come, never what they bring', () => {
  let state = initialHealth();
  const steps = [
    [{ type: 'waiting', ms: 3999 }, 'ok', false, false],
    [{ type: 'waiting', ms: 4000 }, 'slow', false, false],
    [{ type: 'answered', ms: 4500 }, 'slow', false, false],
    [{ type: 'answered', ms: 120 }, 'ok', false, false],
    [{ type: 'failed' }, 'err', true, false],
    [{ type: 'waiting', ms: 9000 }, 'err', false, false],
    [{ type: 'failed' }, 'err', false, false],
    [{ type: 'answered', ms: 200 }, 'ok', false, true],
    [{ type: 'answered', ms: 200 }, 'ok', false, false],
  ];
  for (const [event, health, lost, recovered] of steps) {
    const step = nextHealth(state, event);
    assert.deepEqual([step.state.health, step.lost, step.recovered], [health, lost, recovered], JSON.stringify(event));
    state = step.state;
  }
});

test('a whole session comes in pages, then one poll at a time, 5 s after the previous one ended', async () => {
  const { timers, api, state, feed, health } = setUp();
  assert.equal(feed.start(TARGET), 'started');
  assert.equal(feed.status().phase, 'loading');
  assert.equal(api.last().path, '/v1/sessions/s1/timing');
  api.last().resolve(timingAnswer({ cursor: '2', more: true, passings: laps('7', 1, 2) }));
  await timers.settle();
  assert.equal(api.last().path, '/v1/sessions/s1/timing?since=2');
  assert.equal(state.writes, 0, 'nothing is loaded before the last page');
  api.last().resolve(timingAnswer({ cursor: '3', passings: laps('7', 3, 3), entries: [{ number: '7', team: 'Alpha', position: 1 }] }));
  await timers.settle();
  assert.equal(feed.status().phase, 'live');
  assert.equal(health(), 'ok');
  assert.deepEqual(Array.from(state.view().snapshot.cols.lap), [1, 2, 3]);
  assert.equal(state.view().snapshot.source, 'api-live');

  await timers.advance(4999);
  assert.equal(api.calls.length, 2);
  await timers.advance(1);
  assert.equal(api.calls.length, 3);
  assert.equal(api.last().path, '/v1/sessions/s1/timing?since=3');
  // A slow answer: no second request meanwhile, and the next one 5 s after it ended.
  await timers.advance(12000);
  assert.equal(api.open().length, 1);
  assert.equal(health(), 'slow');
  api.last().resolve(timingAnswer({ cursor: '4', passings: laps('7', 4, 4) }));
  await timers.settle();
  assert.equal(health(), 'slow', 'the answer itself came late');
  await timers.advance(4999);
  assert.equal(api.calls.length, 3);
  await timers.advance(1);
  assert.equal(api.calls.length, 4);
  api.last().resolve(timingAnswer({ cursor: '4' }));
  await timers.settle();
  assert.equal(health(), 'ok', 'nothing new is a good answer');
  feed.stop();
});

test('an outage: time-outs and errors show ERR, polling goes on, and the catch-up loses nothing', async () => {
  const { timers, api, state, feed, health, notices } = setUp();
  feed.start(TARGET);
  api.last().resolve(timingAnswer({ cursor: '10', passings: laps('7', 1, 10) }));
  await timers.advance(5000);
  // The request never answers: SLOW, then ERR at its time limit, and the next poll 5 s on.
  await timers.advance(4000);
  assert.equal(health(), 'slow');
  const hung = api.last();
  await timers.advance(11000);
  assert.equal(hung.signal.aborted, true);
  assert.equal(health(), 'err');
  await timers.advance(5000);
  assert.equal(api.open().length, 1);
  assert.equal(api.last().path, '/v1/sessions/s1/timing?since=10', 'the cursor stayed where the state took it');
  api.last().reject(new TimingError('Chronométrage : erreur 500', 'http', 500));
  await timers.advance(5000);
  // An answer the state refuses is a failure too, and asked for again.
  state.refuseNext = true;
  api.last().resolve(timingAnswer({ cursor: '12', passings: laps('7', 11, 12) }));
  await timers.settle();
  assert.equal(health(), 'err');
  assert.equal(state.view().passings, 10);
  await timers.advance(5000);
  assert.equal(api.last().path, '/v1/sessions/s1/timing?since=10');
  api.last().resolve(timingAnswer({ cursor: '12', passings: laps('7', 11, 12) }));
  await timers.settle();
  assert.equal(health(), 'ok');
  assert.deepEqual(notices.map((n) => n.type), ['lost', 'recovered']);
  assert.equal(state.view().passings, 12);
  await timers.advance(5000);
  assert.equal(api.last().path, '/v1/sessions/s1/timing?since=12');
  api.last().resolve(timingAnswer({ cursor: '13', session: 's2', passings: laps('7', 13, 13) }));
  await timers.settle();
  assert.equal(health(), 'err', 'an answer for another session is a failure');
  assert.equal(state.view().passings, 12);
  await timers.advance(5000);
  assert.equal(api.last().path, '/v1/sessions/s1/timing?since=12');
  api.last().resolve(timingAnswer({ cursor: '14', passings: laps('7', 13, 14) }));
  await timers.settle();
  assert.deepEqual(notices.map((n) => n.type), ['lost', 'recovered', 'lost', 'recovered'], 'once per outage');
  feed.stop();
});

test('a refused key stops the feed as a key error, never as ERR', async () => {
  const { timers, api, state, feed, notices } = setUp();
  feed.start(TARGET);
  api.last().resolve(timingAnswer({ cursor: '1', passings: laps('7', 1, 1) }));
  await timers.advance(5000);
  api.last().reject(new TimingError('Clé API refusée par le chronométrage (401)', 'key', 401));
  await timers.settle();
  assert.deepEqual({ ...feed.status(), target: null }, {
    phase: 'off', health: null, target: null, received: 1, error: { kind: 'key', message: 'Clé API refusée par le chronométrage (401)' },
  });
  assert.deepEqual(notices.map((n) => n.type), ['key']);
  await timers.advance(60000);
  assert.equal(api.calls.length, 2, 'no poll after a refused key');
  assert.equal(state.view().passings, 1, 'what was received stays');
});

test('another session mid-request, Stop mid-poll and a second start: late answers write nothing', async () => {
  const { timers, api, state, feed } = setUp();
  feed.start(TARGET);
  const old = api.last();
  assert.equal(feed.start(TARGET), 'ignored', 'a second press while loading');
  assert.equal(api.calls.length, 1);
  feed.start({ event: 'e1', session: 's2' });
  assert.equal(old.signal.aborted, true);
  const fresh = api.last();
  assert.equal(fresh.path, '/v1/sessions/s2/timing');
  old.resolve(timingAnswer({ cursor: '9', passings: laps('99', 1, 9) }));
  fresh.resolve(timingAnswer({ session: 's2', cursor: '2', passings: laps('12', 1, 2) }));
  await timers.settle();
  assert.deepEqual([...new Set(state.view().snapshot.cols.n)], ['12'], 'no record of the old session');

  await timers.advance(5000);
  const polling = api.last();
  feed.stop();
  assert.equal(polling.signal.aborted, true);
  polling.resolve(timingAnswer({ session: 's2', cursor: '3', passings: laps('12', 3, 3) }));
  await timers.advance(60000);
  assert.equal(state.view().passings, 2);
  assert.equal(api.calls.length, 3);
  assert.equal(feed.status().phase, 'off');
});

test('Live again on the same session downloads it anew and keeps what was typed and what the API no longer sends', async () => {
  const { timers, api, state, feed } = setUp();
  feed.start(TARGET);
  api.last().resolve(timingAnswer({
    cursor: '5', passings: laps('7', 1, 5), messages: [{ id: 'm1', race_time_ms: 120000, text: 'Moto #7 : pénalité' }],
    flags: [{ id: 'f1', race_time_ms: 0, flag: 'GREEN' }],
  }));
  await timers.settle();
  const typed = {
    raceLog: [{ t: 300, text: 'Pluie au virage 2' }], notes: { 'R1:7': 'vibrations' }, fuelNotes: { 'R1:7': 21.5 },
    pitEvents: [{ n: '7', lap: 3, count: 1, kind: 'counter' }],
  };
  state.writeMembers(typed);
  feed.stop();
  feed.start(TARGET);
  // The API no longer holds the message nor the green flag; the bike records change.
  api.last().resolve(timingAnswer({
    cursor: '6', passings: laps('7', 1, 6, 101), flag: 'SC', raceMs: 700000, entries: [{ number: '7', team: 'Alpha', position: 1 }],
  }));
  await timers.settle();
  const { snapshot } = state.view();
  assert.equal(state.view().passings, 6);
  assert.equal(snapshot.cols.t[0], 101, 'the passings are the new download');
  assert.equal(snapshot.bikes[0].team, 'Alpha');
  assert.deepEqual(
    { raceLog: snapshot.raceLog, notes: snapshot.notes, fuelNotes: snapshot.fuelNotes, pitEvents: snapshot.pitEvents },
    typed);
  assert.deepEqual(snapshot.raceControl.map((m) => m.text), ['Moto #7 : pénalité'], 'messages kept across Stop and Start');
  assert.deepEqual(snapshot.flagHistory.map((f) => [f.state, f.t]), [['green', 0], ['sc', 700]]);
  feed.stop();
  // Another session starts without them.
  feed.start({ event: 'e1', session: 's2' });
  api.last().resolve(timingAnswer({ session: 's2', cursor: '1', passings: laps('9', 1, 1) }));
  await timers.settle();
  assert.deepEqual([state.view().snapshot.raceLog, state.view().snapshot.raceControl], [undefined, []]);
});

test('the clocks move from the last answer, corrected by the server offset, and stop with the session', async () => {
  const { timers, api, feed } = setUp();
  feed.start(TARGET);
  const answer = timingAnswer({ cursor: '1', raceMs: 1000000, remainingMs: 10000 });
  // The server's clock runs 30 s ahead of ours and the answer took 400 ms.
  answer.server_time = new Date(timers.wall() + 30000 + 200).toISOString();
  await timers.advance(400);
  api.last().resolve(answer);
  await timers.settle();
  assert.ok(Math.abs(feed.serverNow() - (timers.wall() + 30000)) < 1);
  assert.deepEqual(feed.clocks(), { race: 1000.2, elapsed: 1000.2, remaining: 9.8 });
  await timers.advance(3000);
  assert.deepEqual(feed.clocks(), { race: 1003.2, elapsed: 1003.2, remaining: 6.8 });
  await timers.advance(2000);
  api.last().resolve(timingAnswer({ cursor: '2', raceMs: 1009000, remainingMs: 1000 }));
  await timers.settle();
  await timers.advance(4000);
  assert.equal(feed.clocks().remaining, 0, 'the time has run out: the clock stops at 00:00:00');
  assert.equal(feed.clocks().race, 1010);
  await timers.advance(1000);
  api.last().resolve(timingAnswer({ cursor: '3', raceMs: 1300000, remainingMs: 0, running: false, status: 'finished' }));
  await timers.settle();
  await timers.advance(3000);
  assert.deepEqual(feed.clocks(), { race: 1300, elapsed: 1300, remaining: 0 });
  assert.equal(feed.status().health, 'ok', 'a finished session stays OK');
  feed.stop();
  assert.equal(feed.clocks(), null);
  assert.equal(estimateOffset([{ offset: 5, rtt: 90 }, { offset: 40, rtt: 10 }, { offset: 7, rtt: 50 }]), 40);
});

test('an aberrant lap is left out of the best lap and the practice order', async () => {
  const { timers, api, state, feed } = setUp();
  feed.start(TARGET);
  const field = ['7', '37', '37T'].flatMap((number, i) => laps(number, 1, 9, 100 + i));
  const practice = (fields) => ({ ...timingAnswer(fields), session: { id: 's1', name: 'Essais libres 1', type: 'practice', status: 'running' } });
  api.last().resolve(practice({ cursor: '27', passings: field }));
  await timers.settle();
  await timers.advance(5000);
  api.last().resolve(practice({ cursor: '28', passings: [passing('37T', 10, 31.2, 1051.2)] }));
  await timers.settle();
  const { bikes } = state.view().snapshot;
  assert.deepEqual(bikes.map((b) => [b.number, b.bestLap]), [['7', 100], ['37', 101], ['37T', 102]]);
  assert.deepEqual(rankBikes(state.view()).map((row) => row.bike.number), ['7', '37', '37T']);
  feed.stop();
});

test('a program restart on the same session gets the messages and flags back from the backup, read; another session does not', async () => {
  const { readLiveContext, withMembers, readBackup, keptMembers } = await import('../../../frontend/src/logic/live_backup.js');
  // The first run keeps its context in the backup document as it grows.
  let file = null;
  const identity = (target) => ({ source: 'ewc', event: target.event, session: target.session });
  const keepContext = (target, context) => {
    const held = file ? readBackup(file).document : null;
    file = JSON.stringify(withMembers(held, identity(target), { liveContext: { messages: context.messages, flags: context.flags } }));
  };
  const restoreContext = async (target) => {
    const held = file ? readBackup(file).document : null;
    return readLiveContext(keptMembers(held, identity(target), ['liveContext'])?.liveContext);
  };
  const first = setUp({ keepContext, restoreContext });
  first.feed.start(TARGET);
  await first.timers.settle();
  first.api.last().resolve(timingAnswer({
    cursor: '5', passings: laps('7', 1, 5), messages: [{ id: 'm1', race_time_ms: 120000, text: 'Moto #7 : pénalité' }],
    flags: [{ id: 'f1', race_time_ms: 0, flag: 'GREEN' }, { id: 'f2', race_time_ms: 400000, flag: 'SC' }], flag: 'SC', raceMs: 450000,
  }));
  await first.timers.settle();
  first.feed.stop();
  // The second run: a fresh feed that no longer receives the message nor the flags.
  const second = setUp({ keepContext, restoreContext });
  second.feed.start(TARGET);
  await second.timers.settle();
  second.api.last().resolve(timingAnswer({ cursor: '6', passings: laps('7', 1, 6), flag: 'SC', raceMs: 700000 }));
  await second.timers.settle();
  const { snapshot } = second.state.view();
  assert.deepEqual(snapshot.raceControl.map((m) => [m.text, m.read]), [['Moto #7 : pénalité', true]]);
  assert.deepEqual(snapshot.flagHistory.map((f) => [f.state, f.t]), [['green', 0], ['sc', 400]]);
  second.feed.stop();
  // Another session's first message replaces the file's content.
  const third = setUp({ keepContext, restoreContext });
  third.feed.start({ event: 'e1', session: 's2' });
  await third.timers.settle();
  third.api.last().resolve(timingAnswer({ session: 's2', cursor: '1', passings: laps('9', 1, 1), messages: [{ id: 'x', race_time_ms: 1000, text: 'Essais ouverts' }] }));
  await third.timers.settle();
  assert.deepEqual(third.state.view().snapshot.raceControl.map((m) => m.text), ['Essais ouverts']);
  assert.deepEqual(JSON.parse(file).session, { source: 'ewc', event: 'e1', session: 's2' });
  assert.deepEqual(JSON.parse(file).liveContext.messages.map((m) => m.text), ['Essais ouverts']);
  third.feed.stop();
});
