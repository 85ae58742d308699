import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBatcher, createStore, pageBatcher } from '../../../frontend/src/core/store.js';
import { annotateSession, claimSession, onRaceChange, raceChange, raceState } from '../../../frontend/src/core/race_state.js';
import { normaliseSnapshot } from '../../../frontend/src/logic/snapshot.js';
import { memoLast } from '../../../frontend/src/logic/memo.js';
import { viewOf } from '../../../frontend/src/logic/session_stack.js';
import { makeRace } from '../../../tools/race_fixtures/index.mjs';

console.warn = () => {};
console.error = () => {};

function manualBatcher() {
  const pending = [];
  const batcher = createBatcher((flush) => pending.push(flush));
  return { batcher, frames: () => pending.length, runFrame: () => pending.shift()?.() };
}

test('however many writes a frame holds, each listener hears once, with the last value', () => {
  const { batcher, frames, runFrame } = manualBatcher();
  const selection = createStore('selection', { bikes: [] }, batcher);
  const filters = createStore('filters', {}, batcher);
  const heard = [];
  const batches = [];
  selection.subscribe((value) => heard.push(value.bikes.join(',')));
  batcher.onFlush((names) => batches.push([...names].sort().join(',')));
  selection.set({ bikes: ['7'] });
  selection.update((value) => ({ bikes: [...value.bikes, '37T'] }));
  filters.set({ category: 'EWC' });
  assert.equal(frames(), 1);
  assert.deepEqual(heard, []);
  runFrame();
  assert.deepEqual(heard, ['7,37T']);
  assert.deepEqual(batches, ['filters,selection']);
  // Writing the same object again is no change: no frame is asked for.
  selection.set(selection.get());
  assert.equal(frames(), 0);
});

test('a failing listener is reported and the others still hear', () => {
  const { batcher, runFrame } = manualBatcher();
  const store = createStore('settings', {}, batcher);
  const heard = [];
  store.subscribe(() => { throw new Error('vue cassée'); });
  store.subscribe(() => heard.push('ok'));
  store.set({ theme: 'light' });
  runFrame();
  assert.deepEqual(heard, ['ok']);
});

test('without animation frames (a hidden window) changes are still delivered by the timer', async () => {
  const store = createStore('race-hidden', 0);
  const heard = [];
  store.subscribe((value) => heard.push(value));
  store.set(1);
  store.set(2);
  await new Promise((resolve) => setTimeout(resolve, 400));
  assert.deepEqual(heard, [2]);
});

// [value a source hands over, the error text, or null when it is accepted]
const SNAPSHOTS = [
  [{ race: { flag: 'GREEN' }, bikes: [{ number: '7' }], cols: { n: ['7', '7'], lap: [1, 2] }, source: 'api-live' }, null],
  [{}, null],
  [{ race: { name: 'Suzuka' }, extra: { kept: true } }, null],
  [null, "Séance illisible : ce n'est pas un objet JSON"],
  [[], "Séance illisible : ce n'est pas un objet JSON"],
  ['{"race":{}}', "Séance illisible : ce n'est pas un objet JSON"],
  [{ race: [] }, "Séance illisible : la course (race) n'est pas un objet"],
  [{ bikes: {} }, 'Séance illisible : les motos (bikes) ne sont pas une liste d\u2019objets'],
  [{ bikes: [7] }, 'Séance illisible : les motos (bikes) ne sont pas une liste d\u2019objets'],
  [{ cols: [] }, 'Séance illisible : les passages (cols) ne sont pas un objet'],
  [{ cols: { n: 'abc' } }, "Séance illisible : la colonne n n'est pas une liste"],
  [{ cols: { n: [1, 2], lap: [1] } }, "Séance illisible : la colonne lap n'a pas la longueur des autres"],
];

test('a store value cannot be changed in place, and an update that tries is refused aloud', () => {
  const { batcher, frames } = manualBatcher();
  const frozen = createStore('selection', { bikes: ['7'], nested: { pins: ['30'] } }, batcher);
  assert.throws(() => frozen.update((value) => { value.bikes.push('37T'); return value; }), TypeError);
  assert.throws(() => frozen.update((value) => { value.nested.pins.push('1'); return value; }), TypeError);
  assert.deepEqual(frozen.get(), { bikes: ['7'], nested: { pins: ['30'] } });
  frozen.update((value) => value);
  assert.equal(frames(), 0, 'handing back the frozen value is no change');
  const open = createStore('race-like', { passings: [] }, batcher, { freeze: false });
  assert.throws(() => open.update((value) => { value.passings.push(1); return value; }), /in place/);
  open.update((value) => ({ ...value, passings: [1] }));
  assert.equal(frames(), 1);
});

test('a session document is checked before it becomes the race state', () => {
  for (const [value, error] of SNAPSHOTS) {
    const result = normaliseSnapshot(value);
    assert.equal(result.error ?? null, error, JSON.stringify(value));
    if (!error) {
      assert.deepEqual(Object.keys(result.snapshot).filter((key) => ['race', 'bikes', 'cols', 'source'].includes(key)).sort(), ['bikes', 'cols', 'race', 'source']);
      if (value.extra) assert.deepEqual(result.snapshot.extra, value.extra);
    }
  }
});

test('a derivation memoised on its inputs recomputes only for new objects', () => {
  let runs = 0;
  const lapCount = memoLast((snapshot) => {
    runs += 1;
    return snapshot.cols.n?.length ?? 0;
  });
  const a = { cols: { n: [1, 2] } };
  assert.equal(lapCount(a), 2);
  assert.equal(lapCount(a), 2);
  assert.equal(lapCount({ cols: { n: [1] } }), 1);
  assert.equal(runs, 2);
});

const SESSION = { race: { name: 'Race', flag: 'GREEN' }, bikes: [{ number: 7, drivers: ['DUPONT Jean'] }, { number: '37T' }], cols: { n: [7, '37T'], lap: [1, 1], t: [140.1, 141.3] } };
const LATE_LAP = { cols: { n: ['7'], lap: [2], t: [139.8] } };

test('claims: a write is refused once a newer claim has loaded, or after a clear', () => {
  // [case, steps, expected results of the last step, feed that owns the session afterwards]
  const cases = [
    ['a late load of a live source after a file was opened', (live, file) => { live.self(); file.load(SESSION); return live.load(SESSION); }, 'stale', 'file'],
    ['a late race patch of that live source', (live, file) => { live.load(SESSION); file.load(SESSION); return live.apply({ race: { flag: 'RED' } }); }, 'stale', 'file'],
    ['a second live writer, once the newer one has loaded', (live, file, liveAgain) => { live.load(SESSION); liveAgain.load(SESSION); return live.apply(LATE_LAP); }, 'stale', 'live'],
    ['a write after the session was cleared', (live) => { live.load(SESSION); live.clear(); return live.apply(LATE_LAP); }, 'stale', null],
    ['a load after the session was cleared', (live) => { live.load(SESSION); live.clear(); return live.load(SESSION); }, 'stale', null],
    ['a write of a newer claim before it has loaded', (live, file, liveAgain) => { file.load(SESSION); return liveAgain.apply(LATE_LAP); }, 'refused', 'file'],
    ['a dialog cancelled during live leaves live writing', (live, file) => { live.load(SESSION); file.self(); return live.apply(LATE_LAP); }, 'ok', 'live'],
    ['a newer claim wins once it has loaded, even if the older one loads later', (live, file) => { file.load(SESSION); return live.load(SESSION); }, 'stale', 'file'],
    ['a pending claim newer than the owner may still load', (live, file, liveAgain) => { live.load(SESSION); liveAgain.self(); return file.load(SESSION); }, 'ok', 'file'],
    ['a late answer of a source that stopped (released its claim)', (live) => { live.load(SESSION); live.release(); return live.apply(LATE_LAP); }, 'stale', 'live'],
    ['a claim released before it loaded', (live) => { live.release(); return live.load(SESSION); }, 'stale', null],
  ];
  for (const [what, steps, expected, owner] of cases) {
    // Claims in the order the user's actions happened: live, then file, then live again.
    const claims = ['live', 'file', 'live'].map((feed) => {
      const claim = claimSession(feed);
      return Object.assign(Object.create(claim), { self: () => claim });
    });
    const result = steps(...claims);
    const outcome = result.ok ? 'ok' : result.stale ? 'stale' : 'refused';
    assert.equal(outcome, expected, what);
    if (!result.ok) assert.match(result.error, /Cette source/, what);
    assert.equal(raceState.feed(), owner, what);
    const current = claims.find((claim) => claim.owns());
    current?.clear();
    if (!current && raceState.feed()) {
      // A released owner writes no more: a newer source takes the session, then ends it.
      const sweep = claimSession('file');
      sweep.load(SESSION);
      sweep.clear();
    }
  }
  assert.throws(() => claimSession('pdf'), /unknown race feed/);
});

test('a committed snapshot is frozen; the passing columns refuse every changing method', () => {
  const file = claimSession('file');
  assert.deepEqual(file.load(SESSION), { ok: true });
  const { snapshot } = raceState.view();
  for (const part of [snapshot, snapshot.race, snapshot.bikes, snapshot.bikes[0], snapshot.bikes[0].drivers, snapshot.cols]) {
    assert.ok(Object.isFrozen(part));
  }
  assert.throws(() => snapshot.bikes.sort(), TypeError);
  assert.throws(() => { snapshot.bikes[0].team = 'X'; }, TypeError);
  assert.throws(() => snapshot.bikes[0].drivers.push('X'), TypeError);
  assert.throws(() => snapshot.cols.t.sort(), /se lisent seulement/);
  assert.throws(() => snapshot.cols.n.splice(0, 1), /se lisent seulement/);
  const doubled = snapshot.cols.t.map((t) => t * 2);
  doubled.push(0);
  assert.equal(Array.isArray(doubled), true, 'a derived array is the reader’s own');
  assert.match(file.load('pas un objet').error, /Séance illisible/);
  assert.equal(raceState.snapshot(), snapshot, 'a refused document changes nothing');
  file.clear();
});

test('race listeners hear once per frame, with the session number of each load', () => {
  const heard = [];
  const stop = raceState.subscribe((view, feed, session) => heard.push([feed, view.snapshot.bikes.length, session > 0]));
  const demo = claimSession('demo');
  demo.load({ bikes: [{ number: '1' }] });
  demo.apply({ bikes: [{ number: '1' }, { number: '2' }] });
  pageBatcher.flush();
  demo.clear();
  pageBatcher.flush();
  assert.deepEqual(heard, [['demo', 2, true], [null, 0, false]]);
  stop();
});

test('each frame tells a new batch from a baseline: a load, a seek or a clear is a baseline, even with batches after it', () => {
  const heard = [];
  const stop = onRaceChange((change) => heard.push([change.kind, change.previous === null]));
  const live = claimSession('live');
  live.load({ bikes: [{ number: '1' }] });
  live.apply({ bikes: [{ number: '2' }] });
  pageBatcher.flush();
  live.apply({ bikes: [{ number: '3' }] });
  pageBatcher.flush();
  assert.deepEqual(annotateSession({ raceLog: [{ t: 5, text: 'Pluie' }] }), { ok: true });
  pageBatcher.flush();
  // A replay's seek and a Live restart load the session again.
  live.load({ bikes: [{ number: '1' }] });
  pageBatcher.flush();
  live.clear();
  pageBatcher.flush();
  stop();
  assert.deepEqual(heard, [['baseline', true], ['batch', false], ['batch', false], ['baseline', true], ['baseline', true]]);
  assert.equal(raceChange().kind, 'baseline');
});

test('what the user types is written beside the session held, whoever owns it, and nothing else is', () => {
  assert.match(annotateSession({ raceLog: [] }).error, /pas encore chargé/);
  const file = claimSession('file');
  file.load(SESSION);
  assert.deepEqual(annotateSession({ raceLog: [{ t: 60, text: 'Pluie' }] }), { ok: true });
  assert.deepEqual(raceState.snapshot().raceLog, [{ t: 60, text: 'Pluie' }]);
  assert.match(annotateSession({ cols: { n: ['7'], lap: [9] } }).error, /Annotation refusée : cols/);
  assert.equal(raceState.view().passings, SESSION.cols.n.length);
  file.clear();
});

test('before a load or a clear replaces the session held, the listeners get it as it last was', async () => {
  const { makeNationalSession } = await import('../../../tools/race_fixtures/index.mjs');
  const { onBeforeReplace } = await import('../../../frontend/src/core/race_state.js');
  const first = makeNationalSession({ kind: 'practice', series: 'fsbk', seed: 31, count: 4, minutes: 8 });
  const second = makeNationalSession({ kind: 'qualifying', series: 'fsbk', seed: 32, count: 3, minutes: 8 });
  const heard = [];
  const stop = onBeforeReplace(({ view, feed, session }, incoming) => heard.push([view.snapshot.race.name, view.passings, feed, session, incoming]));
  const source = claimSession('live');
  const sessions = [];
  assert.ok(source.load(first).ok);
  sessions.push(raceState.session());
  const held = raceState.view().passings;
  assert.ok(source.load(second).ok);
  sessions.push(raceState.session());
  assert.ok(claimSession('file').load(first).ok);
  sessions.push(raceState.session());
  const file = claimSession('file');
  assert.ok(file.load(second).ok);
  sessions.push(raceState.session());
  assert.ok(file.clear().ok);
  stop();
  const expected = [
    ['Essais', held, 'live', sessions[0], 'live'],
    ['Qualifications', second.cols.n.length, 'live', sessions[1], 'file'],
    ['Essais', held, 'file', sessions[2], 'file'],
    ['Qualifications', second.cols.n.length, 'file', sessions[3], null],
  ];
  // The first load replaces whatever an earlier test left, if anything.
  assert.deepEqual(heard.slice(-4), expected);
});

test('a file the race state loaded is read once: the workspaces of the loaded stack get the same view', () => {
  const shown = JSON.parse(JSON.stringify(makeRace({ seed: 4, hours: 1, count: 6, classes: { EWC: 4, SST: 2 } })));
  assert.deepEqual(claimSession('file').load(shown), { ok: true });
  assert.equal(viewOf(shown), raceState.view());
  // A live session is no file of the stack: the workspaces build their own view of it.
  const live = JSON.parse(JSON.stringify(makeRace({ seed: 5, hours: 1, count: 6, classes: { EWC: 4, SST: 2 } })));
  assert.deepEqual(claimSession('live').load(live), { ok: true });
  assert.notEqual(viewOf(live), raceState.view());
  assert.equal(viewOf(live).snapshot.bikes.length, raceState.view().snapshot.bikes.length);
});
