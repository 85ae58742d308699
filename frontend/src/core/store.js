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

export function createStore(name, initial, batcher = pageBatcher) {
  let value = initial;
  const listeners = new Set();
  const store = {
    name,
    get: () => value,
    // Replaces the value; an identical value is no change.
    set(next) {
      if (Object.is(next, value)) return;
      value = next;
      batcher.markDirty(store);
    },
    update(change) {
      store.set(change(value));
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
