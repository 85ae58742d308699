// Small observable stores whose change notifications are batched: however many
// writes happen, each listener hears once per animation frame. A slower timer
// backs the frame up, because a hidden window gets no frames and the alerts and
// backups that listen must still hear of new data.
import { describeError, reportProblem } from './problems.js';

const FALLBACK_MS = 250;

function defaultScheduler(flush) {
  let frame = null;
  let timer = null;
  const run = () => {
    if (frame !== null && typeof cancelAnimationFrame === 'function') cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
    frame = null;
    timer = null;
    flush();
  };
  if (typeof requestAnimationFrame === 'function') frame = requestAnimationFrame(run);
  timer = setTimeout(run, FALLBACK_MS);
}

// schedule(flush) arranges one later call of flush; tests pass their own.
export function createBatcher(schedule = defaultScheduler) {
  const dirty = new Set();
  const flushListeners = new Set();
  let scheduled = false;

  function notify(listener, ...args) {
    try {
      listener(...args);
    } catch (error) {
      reportProblem('state', `Mise à jour de l'affichage : ${describeError(error)}`, { loud: true });
    }
  }

  function flush() {
    scheduled = false;
    const stores = [...dirty];
    dirty.clear();
    for (const store of stores) store.deliver(notify);
    if (stores.length) {
      const names = new Set(stores.map((store) => store.name));
      for (const listener of flushListeners) notify(listener, names);
    }
  }

  return {
    markDirty(store) {
      dirty.add(store);
      if (scheduled) return;
      scheduled = true;
      schedule(flush);
    },
    // listener(names): once per batch, with the names of the stores that changed.
    onFlush(listener) {
      flushListeners.add(listener);
      return () => flushListeners.delete(listener);
    },
    flush,
  };
}

export const pageBatcher = createBatcher();

// Plain objects and arrays are frozen all the way down, so a reader cannot change
// what every other reader sees; other objects (a Map, a class instance) are left as
// they are.
export function deepFreeze(value) {
  if (value === null || typeof value !== 'object' || Object.isFrozen(value)) return value;
  const proto = Object.getPrototypeOf(value);
  if (!Array.isArray(value) && proto !== Object.prototype && proto !== null) return value;
  Object.freeze(value);
  for (const key of Object.keys(value)) deepFreeze(value[key]);
  return value;
}

// A store's value is frozen (deepFreeze) unless it is created with {freeze: false}:
// the race state freezes its snapshots itself and leaves its growing columns open.
export function createStore(name, initial, batcher = pageBatcher, { freeze = true } = {}) {
  const keep = freeze ? deepFreeze : (next) => next;
  let value = keep(initial);
  const listeners = new Set();
  const store = {
    name,
    get: () => value,
    // Replaces the value; an identical value is no change.
    set(next) {
      if (Object.is(next, value)) return;
      value = keep(next);
      batcher.markDirty(store);
    },
    // change(value) gives the next value. A frozen value cannot be changed in place (the
    // attempt throws); handing back the same unfrozen object after changing it would
    // pass for "no change", so it is refused aloud.
    update(change) {
      const next = change(value);
      if (next === value && next !== null && typeof next === 'object' && !Object.isFrozen(next)) {
        throw new TypeError(`Store ${name}: update changed the value in place; return a new value`);
      }
      store.set(next);
    },
    // listener(value, name), called after the writes of a frame.
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    deliver(notify) {
      for (const listener of [...listeners]) notify(listener, value, name);
    },
  };
  return store;
}
