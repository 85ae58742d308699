// The one race state, in the shape of the session document. Only the sources
// write it (live feeds, replay, files, demonstration), each through a writer of
// its own; everything else reads it and derives what it shows. Every write
// gives a new snapshot object (and a new cols object when passings come), so a
// derivation memoised on them is safe. The passing columns themselves only ever
// grow, in place: read them from the current snapshot, never from one kept
// across frames.
//
// The source that loaded the current session owns it: writes of another source
// (a live answer arriving after a file was opened) are refused, not merged.
import { appendColumns, copyColumns, emptySnapshot, normaliseSnapshot } from '../logic/snapshot.js';
import { createStore } from './store.js';

export const FEEDS = Object.freeze(['live', 'replay', 'file', 'demo']);

const store = createStore('race', { snapshot: emptySnapshot(), feed: null, revision: 0 });

export const raceState = Object.freeze({
  snapshot: () => store.get().snapshot,
  // Which source owns the session, or null when none is loaded.
  feed: () => store.get().feed,
  revision: () => store.get().revision,
  subscribe: (listener) => store.subscribe(() => listener(store.get().snapshot, store.get().feed)),
});

function commit(feed, snapshot) {
  const { revision } = store.get();
  store.set({ snapshot, feed, revision: revision + 1 });
}

const NOT_OWNER = 'Cette source ne tient plus la séance';

export function raceWriter(feed) {
  if (!FEEDS.includes(feed)) throw new Error(`unknown race feed: ${feed}`);
  const owns = () => store.get().feed === feed;
  const change = (update) => {
    if (!owns()) return { error: NOT_OWNER };
    const result = update(store.get().snapshot);
    if (result.error) return result;
    commit(feed, result.snapshot);
    return { ok: true };
  };
  return Object.freeze({
    // Takes over with a whole session; gives {ok} or {error}.
    load(value) {
      const { snapshot, error } = normaliseSnapshot(value);
      if (error) return { error };
      // The columns will grow in place; the source keeps its own arrays.
      commit(feed, { ...snapshot, cols: copyColumns(snapshot.cols) });
      return { ok: true };
    },
    patchRace(fields) {
      return change((snapshot) => ({ snapshot: { ...snapshot, race: { ...snapshot.race, ...fields } } }));
    },
    setBikes(bikes) {
      if (!Array.isArray(bikes)) return { error: 'Liste de motos attendue' };
      return change((snapshot) => ({ snapshot: { ...snapshot, bikes } }));
    },
    appendPassings(columns) {
      return change((snapshot) => {
        const { cols, error } = appendColumns(snapshot.cols, columns);
        return error ? { error } : { snapshot: { ...snapshot, cols } };
      });
    },
    // Ends the session: the state is empty and no source owns it.
    clear() {
      if (!owns()) return { error: NOT_OWNER };
      store.set({ snapshot: emptySnapshot(), feed: null, revision: store.get().revision + 1 });
      return { ok: true };
    },
  });
}
