// What the main window sends its secondary windows and what it takes from them. The
// main window keeps each window current: on "ready" it sends the whole state (the
// session document, the selection, the clock), then numbered deltas, each the part of
// the session that changed since the message before; a window that sees a number
// missing asks for the whole state again. The clock travels as a reading: race time at
// a monotonic instant and a rate (1 live, N replay, 0 frozen), so each window runs it
// on by itself between messages.
import { readEntry } from './race_log.js';
import { toDocument } from './snapshot.js';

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

// The whole state a window starts from: the session document with the laps in progress.
export function wholeDocument(view) {
  const partials = Object.values(view.partials ?? {});
  return { ...toDocument(view.snapshot), ...(partials.length ? { partials } : {}) };
}

// The batch that turns the view `before` into `after` (two views of one session), or null
// when nothing a window shows changed: the header when it changed, the bikes that
// changed (frozen: a change is a new object), the passings a later copy filled since
// `before` (whole, so the window fills the same values) ahead of the passings `before`
// did not hold, the laps in progress that moved, the page's members that changed. The
// window applies it as the main window took its batches, with the same outcome.
export function viewDelta(before, after) {
  const { snapshot: from } = before;
  const { snapshot: to } = after;
  const batch = {};
  if (from.race !== to.race) batch.race = { ...to.race };
  const held = new Set(from.bikes);
  const bikes = to.bikes.filter((bike) => !held.has(bike));
  if (bikes.length) batch.bikes = bikes.map((bike) => ({ ...bike }));
  const rows = filledRows(before, after);
  for (let row = before.passings; row < after.passings; row += 1) rows.push(row);
  if (rows.length) {
    const cols = {};
    for (const [key, column] of Object.entries(to.cols)) cols[key] = rows.map((row) => column[row]);
    batch.cols = cols;
  }
  const partials = [];
  for (const [key, partial] of Object.entries(after.partials ?? {})) if (before.partials?.[key] !== partial) partials.push(partial);
  if (partials.length) batch.partials = partials;
  for (const name of MEMBERS) {
    if (to[name] !== from[name] && to[name] !== undefined) batch[name] = to[name];
  }
  if (from.source !== to.source) batch.source = to.source;
  return Object.keys(batch).length ? batch : null;
}

// The passings `before` held that a later copy filled since, each once, in row order.
function filledRows(before, after) {
  const log = after.fillLog;
  if (!log || before.fillCount === after.fillCount) return [];
  const rows = new Set();
  for (let i = before.fillCount ?? 0; i < after.fillCount; i += 1) if (log[i] < before.passings) rows.add(log[i]);
  return [...rows].sort((a, b) => a - b);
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
