// The one race state, in the shape of the session document. Only the sources write
// it (live feeds, replay, files, demonstration); everything else reads it and derives
// what it shows. The data, their index and their freezing are logic/race_data.js.
//
// Who may write is a claim, not a kind of feed: the user's action that starts a source
// (Live, opening a file, a replay) takes a claim first and writes through it. The
// claims are numbered in the order of those actions. A claim that loads a session owns
// it, and every older claim is dead from then on: a late answer of a live source after
// a file was opened is refused, its load included, and so is a second live writer once
// the newer one has loaded. A start that ends without loading (cancelled dialog,
// rejected key, bad file) changes nothing: the owner goes on writing. After a clear no
// claim of the cleared session writes again.
import { emptyRaceData, emptyView, loadRaceData } from '../logic/race_data.js';
import { keepLoadedView } from '../logic/session_stack.js';
import { describeError, reportProblem } from './problems.js';
import { createStore, pageBatcher } from './store.js';

// `window`: a secondary window following the main window's session.
export const FEEDS = Object.freeze(['live', 'replay', 'file', 'demo', 'window']);

// session counts the loads: a new number is a new session, 0 is none.
const store = createStore('race', { view: emptyView(), owner: null, session: 0 }, pageBatcher, { freeze: false });

let data = emptyRaceData();
let nextToken = 1;
let deadThrough = 0;
let loads = 0;

// What the writes of one frame were, as every reader of the race state tells it: a
// `baseline` is a session taken as it stands (a file, a replay's start or seek, a Live
// start or restart with its full download, a backup restored, a clear): nothing in it
// is news, so no record flashes and no alert fires; a `batch` is new data of the session
// held (a poll, a replay's tick), compared with what came before. A frame that held a
// load and then batches is a baseline. Told once per frame, before the race state's
// other listeners and the batcher's flush, so they all read the same answer.
let pendingChange = null;
let change = Object.freeze({ kind: 'baseline', view: store.get().view, previous: null, session: 0 });
const changeListeners = new Set();

function noteWrite(kind) {
  if (kind === 'baseline' || pendingChange === null) pendingChange = kind;
}

store.subscribe((state) => {
  const previous = change.view;
  change = Object.freeze({
    kind: pendingChange ?? 'batch', view: state.view, previous: pendingChange === 'baseline' ? null : previous, session: state.session,
  });
  pendingChange = null;
  for (const listener of [...changeListeners]) {
    try {
      listener(change);
    } catch (error) {
      reportProblem('race', `Suivi de la séance : ${describeError(error)}`, { loud: true });
    }
  }
});

// The race state's latest change: {kind: 'baseline' | 'batch', view, previous (the view
// the batch grew from; null for a baseline), session}.
export function raceChange() {
  return change;
}

// listener(change) once per frame in which the race state changed.
export function onRaceChange(listener) {
  changeListeners.add(listener);
  return () => changeListeners.delete(listener);
}

export const raceState = Object.freeze({
  view: () => store.get().view,
  snapshot: () => store.get().view.snapshot,
  // The owner's feed, or null when no session is loaded.
  feed: () => store.get().owner?.feed ?? null,
  session: () => store.get().session,
  // listener(view, feed, session), once per frame after the writes of that frame.
  subscribe: (listener) => store.subscribe((state) => listener(state.view, state.owner?.feed ?? null, state.session)),
});

export const NOT_OWNER = 'Cette source ne tient plus la séance';
const NOT_LOADED = 'Cette source n\u2019a pas encore chargé de séance';

// Listeners told, just before a load or a clear replaces the session held, what it was:
// listener({view, feed, session}, incomingFeed). They run synchronously, so the view
// they get is the last one of that session (a source that keeps its sessions saves it
// from there, whoever replaces it).
const beforeReplace = new Set();

export function onBeforeReplace(listener) {
  beforeReplace.add(listener);
  return () => beforeReplace.delete(listener);
}

function replacing(incomingFeed) {
  const { view, owner, session } = store.get();
  if (owner === null) return;
  for (const listener of beforeReplace) {
    try {
      listener({ view, feed: owner.feed, session }, incomingFeed);
    } catch (error) {
      reportProblem('race', `Avant remplacement de la séance : ${describeError(error)}`);
    }
  }
}

export function claimSession(feed) {
  if (!FEEDS.includes(feed)) throw new Error(`unknown race feed: ${feed}`);
  const token = nextToken;
  nextToken += 1;
  const owner = () => store.get().owner;
  // Dead: a newer claim has loaded, or this claim's session was cleared.
  let released = false;
  const dead = () => released || token <= deadThrough || (owner() !== null && owner().token > token);
  const owns = () => !dead() && owner()?.token === token;
  const refusal = () => (dead() ? { error: NOT_OWNER, stale: true } : { error: NOT_LOADED });

  return Object.freeze({
    feed,
    token,
    owns,
    dead,
    // Takes over with a whole session document; gives {ok} or {error} (stale when a
    // newer claim holds the session: the source should stop).
    load(document) {
      if (dead()) return refusal();
      const loaded = loadRaceData(document);
      if (loaded.error) return { error: loaded.error };
      replacing(feed);
      data = loaded.data;
      // A file's session is also in the loaded stack, whose workspaces read it again.
      if (feed === 'file') keepLoadedView(document, loaded.view);
      deadThrough = Math.max(deadThrough, token - 1);
      loads += 1;
      noteWrite('baseline');
      store.set({ view: loaded.view, owner: Object.freeze({ feed, token }), session: loads });
      return { ok: true };
    },
    // A batch of the session's shape merged into the state; options as data.apply's.
    apply(batch, options) {
      if (!owns()) return refusal();
      const result = data.apply(batch, options);
      if (result.error) return { error: result.error };
      noteWrite('batch');
      store.set({ ...store.get(), view: result.view });
      return { ok: true };
    },
    // The source stops writing: what it wrote stays, and a late answer of its own is
    // refused like any dead claim's. Another source may then take the session over.
    release() {
      released = true;
    },
    // Ends the session: the state is empty and no claim made so far writes again.
    clear() {
      if (!owns()) return refusal();
      replacing(null);
      data = emptyRaceData();
      deadThrough = token;
      noteWrite('baseline');
      store.set({ view: emptyView(), owner: null, session: 0 });
      return { ok: true };
    },
  });
}

// What the user types about the session (the race log, stint notes, fuel entries) is no
// source's: it is written beside the session held, whoever owns it, and a source that
// reloads the same session carries it over. Gives {ok} or {error}.
export const TYPED_MEMBERS = Object.freeze(['raceLog', 'notes', 'fuelNotes']);

export function annotateSession(members) {
  if (store.get().owner === null) return { error: NOT_LOADED };
  const keys = Object.keys(members ?? {});
  if (!keys.length || keys.some((key) => !TYPED_MEMBERS.includes(key))) return { error: `Annotation refusée : ${keys.join(', ')}` };
  const result = data.apply(members);
  if (result.error) return { error: result.error };
  noteWrite('batch');
  store.set({ ...store.get(), view: result.view });
  return { ok: true };
}
