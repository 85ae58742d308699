// What the main window sends its secondary windows and what it takes from them. The
// main window keeps each window current: on "ready" it sends the whole state (the
// session document, the selection, the clock), then numbered deltas, each the part of
// the session that changed since the message before; a window that sees a number
// missing asks for the whole state again. The clock travels as a reading: race time at
// a monotonic instant and a rate (1 live, N replay, 0 frozen), so each window runs it
// on by itself between messages.
import { readEntry } from './race_log.js';

// The page-wide monotonic clock: the same instant in every window of the program.
export function monotonicNow(performanceApi = globalThis.performance) {
  return performanceApi.timeOrigin + performanceApi.now();
}

export function clockReading(clock, at) {
  if (!clock || !Number.isFinite(clock.race)) return null;
  const rate = Number.isFinite(clock.rate) ? clock.rate : 0;
  return clock.race + (rate * (at - clock.at)) / 1000;
}

const MEMBERS = ['raceLog', 'notes', 'fuelNotes', 'pitEvents', 'flagHistory', 'raceControl'];

// The batch that turns `before` into `after` (two snapshots of one session), or null
// when nothing a window shows changed: the header when it changed, the bikes that
// changed (frozen: a change is a new object), the passings after those `before` held,
// the page's members that changed.
export function snapshotDelta(before, beforeCount, after, afterCount) {
  const batch = {};
  if (before.race !== after.race) batch.race = { ...after.race };
  const held = new Set(before.bikes);
  const bikes = after.bikes.filter((bike) => !held.has(bike));
  if (bikes.length) batch.bikes = bikes.map((bike) => ({ ...bike }));
  if (afterCount > beforeCount) {
    const cols = {};
    for (const [key, column] of Object.entries(after.cols)) cols[key] = Array.prototype.slice.call(column, beforeCount, afterCount);
    batch.cols = cols;
  }
  for (const name of MEMBERS) {
    if (after[name] !== before[name] && after[name] !== undefined) batch[name] = after[name];
  }
  if (before.source !== after.source) batch.source = after.source;
  return Object.keys(batch).length ? batch : null;
}

// ---- the secondary window's side ------------------------------------------------------

// Follows the main window's messages. handlers: full(state), delta(delta), clock(clock),
// resync() (ask for the whole state). Numbers count from the whole state's.
export function createFollower(handlers) {
  let expected = null;
  return Object.freeze({
    take(message) {
      if (!message || typeof message !== 'object' || !Number.isInteger(message.seq)) return 'ignored';
      if (message.kind === 'full') {
        expected = message.seq + 1;
        handlers.full(message);
        return 'full';
      }
      if (message.kind !== 'delta' && message.kind !== 'clock') return 'ignored';
      if (expected === null) return 'ignored';
      if (message.seq !== expected) {
        // A message lost, or the main window started over: what follows is unreadable
        // until the whole state comes again.
        expected = null;
        handlers.resync();
        return 'gap';
      }
      expected += 1;
      if (message.kind === 'delta') handlers.delta(message);
      else handlers.clock(message.clock);
      return message.kind;
    },
    waiting: () => expected === null,
  });
}

// ---- the main window's side -----------------------------------------------------------

// The requests a secondary window may send, each with the fields it may carry. Anything
// else, or a field of the wrong kind, is refused whole.
const REQUESTS = Object.freeze({
  ready: () => ({ kind: 'ready' }),
  'log-add': (payload) => {
    const entry = readEntry(payload.entry);
    return entry ? { kind: 'log-add', entry } : null;
  },
  'log-remove': (payload) => (typeof payload.id === 'string' && /^[a-z0-9-]{1,40}$/.test(payload.id) ? { kind: 'log-remove', id: payload.id } : null),
});

const SECONDARY = /^w_[A-Za-z0-9_-]{1,60}$/;

// A request as the main window may act on it, or null. `source` is the sender as the
// native side names it ({window, origin}); `opened` the labels of the windows this main
// window opened. Only those, of our own origin, are heard.
export function checkRequest(payload, source, opened, origin) {
  if (!source || typeof source.window !== 'string' || !SECONDARY.test(source.window)) return null;
  if (!opened.has(source.window)) return null;
  if (origin !== undefined && source.origin !== origin) return null;
  if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return null;
  const read = Object.hasOwn(REQUESTS, payload.kind) ? REQUESTS[payload.kind] : null;
  const request = read ? read(payload) : null;
  return request ? { ...request, from: source.window } : null;
}

// Whether a message reaching a secondary window comes from the main window.
export function fromMain(source) {
  return Boolean(source && source.window === 'main');
}
