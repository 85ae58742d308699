import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBatcher, createStore, pageBatcher } from '../../../frontend/src/core/store.js';
import { raceState, raceWriter } from '../../../frontend/src/core/race_state.js';
import { appendColumns, normaliseSnapshot } from '../../../frontend/src/logic/snapshot.js';
import { memoLast } from '../../../frontend/src/logic/memo.js';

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

test('passings are appended column by column, and columns stay of equal length', () => {
  // [columns before, passings added, columns after]
  const cases = [
    [{ n: ['7', '37T'], lap: [1, 1] }, { n: ['7'], lap: [2] }, { n: ['7', '37T', '7'], lap: [1, 1, 2] }],
    [{ n: ['7', '37T'], lap: [1, 1] }, { n: ['7'], spd: [287.4] }, { n: ['7', '37T', '7'], lap: [1, 1, null], spd: [null, null, 287.4] }],
    [{}, { n: ['7'] }, { n: ['7'] }],
  ];
  for (const [cols, addition, expected] of cases) {
    const result = appendColumns(cols, addition);
    assert.deepEqual(result.cols, expected, JSON.stringify(addition));
    assert.notEqual(result.cols, cols, 'a new column object, so memoised derivations see the change');
  }
  const cols = { n: ['7', '37T'], lap: [1, 1] };
  assert.equal(appendColumns(cols, {}).cols, cols);
  assert.match(appendColumns(cols, { n: ['7'], lap: [] }).error, /longueur/);
  assert.deepEqual(cols, { n: ['7', '37T'], lap: [1, 1] }, 'a refused addition changes nothing');
});

test('only the source that holds the session writes it; the state changes as one new snapshot per write', () => {
  const live = raceWriter('live');
  const file = raceWriter('file');
  assert.equal(raceState.feed(), null);
  assert.deepEqual(live.patchRace({ flag: 'GREEN' }), { error: 'Cette source ne tient plus la séance' });

  const loaded = { race: { flag: 'GREEN' }, bikes: [], cols: { n: [], lap: [] } };
  assert.deepEqual(live.load(loaded), { ok: true });
  const first = raceState.snapshot();
  assert.deepEqual(live.appendPassings({ n: ['7'], lap: [1] }), { ok: true });
  assert.deepEqual(live.patchRace({ elapsed: '00:01:38' }), { ok: true });
  const second = raceState.snapshot();
  assert.notEqual(first, second);
  assert.notEqual(first.cols, second.cols);
  assert.deepEqual(second.cols, { n: ['7'], lap: [1] });
  assert.deepEqual(second.race, { flag: 'GREEN', elapsed: '00:01:38' });
  assert.deepEqual(loaded.cols, { n: [], lap: [] }, "the source's own arrays are never grown");

  // A file opened meanwhile takes over; the live answer that arrives late is refused.
  assert.deepEqual(file.load({ race: { name: 'Le Mans' } }), { ok: true });
  assert.deepEqual(live.appendPassings({ n: ['7'], lap: [2] }), { error: 'Cette source ne tient plus la séance' });
  assert.equal(raceState.feed(), 'file');
  assert.deepEqual(raceState.snapshot().race, { name: 'Le Mans' });

  assert.match(file.load('pas un objet').error, /Séance illisible/);
  assert.deepEqual(raceState.snapshot().race, { name: 'Le Mans' }, 'a refused document changes nothing');
  assert.deepEqual(file.clear(), { ok: true });
  assert.equal(raceState.feed(), null);
  assert.throws(() => raceWriter('pdf'), /unknown race feed/);
});

test('race listeners hear once per frame, after the writes of that frame', () => {
  const heard = [];
  const stop = raceState.subscribe((snapshot, feed) => heard.push([feed, snapshot.bikes.length]));
  const demo = raceWriter('demo');
  demo.load({ bikes: [{ number: '1' }] });
  demo.setBikes([{ number: '1' }, { number: '2' }]);
  pageBatcher.flush();
  assert.deepEqual(heard, [['demo', 2]]);
  stop();
  demo.clear();
  pageBatcher.flush();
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
