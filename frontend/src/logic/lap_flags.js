// Flags of one lap record, kept up to date as the session grows, so every view agrees
// on which laps count.
//   UNTIMED      no lap time: lap 0, a null, a zero, a negative or unreadable time
//   ABERRANT     a timing glitch: shorter than 80 % of the session's reference lap
//   PIT_SECTORS  the lap went through the pit lane (a pit flag is set): its sectors
//                hold pit-lane time and never make a best sector
export const UNTIMED = 1;
export const ABERRANT = 2;
export const PIT_SECTORS = 4;

// Below this many laps in the reference's sample the session has no reference yet and
// no lap is aberrant.
export const REFERENCE_MIN_LAPS = 20;
const ABERRANT_PERCENT = 80;

// Lap time in whole milliseconds, or null for an untimed lap.
export function lapMs(t, lap) {
  if (!(lap >= 1) || typeof t !== 'number' || !(t > 0) || !Number.isFinite(t)) return null;
  return Math.round(t * 1000);
}

function hasPitFlag(cols, row) {
  return Boolean(cols.pin[row] || cols.pout[row] || cols.pinf[row] || cols.poutf[row]);
}

export function lapFlags(cols, row, referenceMs) {
  let flags = 0;
  const ms = lapMs(cols.t[row], cols.lap[row]);
  if (ms === null) flags |= UNTIMED;
  else if (referenceMs !== null && ms * 100 < referenceMs * ABERRANT_PERCENT) flags |= ABERRANT;
  if (hasPitFlag(cols, row)) flags |= PIT_SECTORS;
  return flags;
}

// The reference lap is one of the fastest laps at racing pace, never the fastest alone:
// the (3 + n/100)-th fastest of the sample, so that up to 2 glitches and 1 % of the laps
// can be glitches without moving it. The sample leaves out what is never a lap at pace
// and comes first in a session: a bike's first lap (out of the pits, or the start) and
// the laps through the pit lane. A session that begins slow (out laps, a start behind
// the Safety Car) thus has its reference as soon as a few laps at pace are in, and the
// laps flagged against the slower one are looked at again.
export function referenceRank(sampleSize) {
  return 3 + Math.floor(sampleSize / 100);
}

// Binary heaps on plain arrays: `before(a, b)` is true when a belongs above b.
function heapPush(heap, value, before) {
  heap.push(value);
  let at = heap.length - 1;
  while (at > 0) {
    const parent = (at - 1) >> 1;
    if (!before(heap[at], heap[parent])) break;
    [heap[at], heap[parent]] = [heap[parent], heap[at]];
    at = parent;
  }
}

function heapPop(heap, before) {
  const top = heap[0];
  const last = heap.pop();
  if (heap.length) {
    heap[0] = last;
    let at = 0;
    for (;;) {
      const left = 2 * at + 1;
      const right = left + 1;
      let next = at;
      if (left < heap.length && before(heap[left], heap[next])) next = left;
      if (right < heap.length && before(heap[right], heap[next])) next = right;
      if (next === at) break;
      [heap[at], heap[next]] = [heap[next], heap[at]];
      at = next;
    }
  }
  return top;
}

const larger = (a, b) => a > b;
const smaller = (a, b) => a < b;
// Timed laps grouped by time, to find the ones a moved reference may flip.
const BUCKET_MS = 1024;

// The session's reference and the laps it judges, kept as laps arrive: each lap costs
// a heap step, and a moved reference looks again only at the laps whose flag it may
// change (those between the two limits), so a poll costs what it brings.
//   add(cols, row)  a lap record the session now holds (or one whose time a later copy filled)
//   settle()        {referenceMs, rows}: the reference now, and the rows held before whose
//                   aberrant flag may have changed since the last settle
export function createLapReference() {
  const fastest = []; // max-heap of the rank fastest laps of the sample
  const others = []; // min-heap of the rest
  const byTime = new Map(); // bucket -> rows of every timed lap
  let sampleSize = 0;
  let referenceMs = null;

  function addToSample(ms) {
    sampleSize += 1;
    if (fastest.length && ms < fastest[0]) {
      heapPush(fastest, ms, larger);
      heapPush(others, heapPop(fastest, larger), smaller);
    } else {
      heapPush(others, ms, smaller);
    }
    const rank = referenceRank(sampleSize);
    while (fastest.length < rank && others.length) heapPush(fastest, heapPop(others, smaller), larger);
  }

  return {
    add(cols, row) {
      const ms = lapMs(cols.t[row], cols.lap[row]);
      if (ms === null) return;
      const bucket = Math.floor(ms / BUCKET_MS);
      const rows = byTime.get(bucket);
      if (rows) rows.push(row);
      else byTime.set(bucket, [row]);
      if (cols.lap[row] >= 2 && !hasPitFlag(cols, row)) addToSample(ms);
    },
    settle() {
      const before = referenceMs;
      referenceMs = sampleSize >= REFERENCE_MIN_LAPS ? fastest[0] : null;
      if (referenceMs === before) return { referenceMs, rows: [] };
      // The flag of a lap changes only between the two limits (none: no lap is aberrant).
      const limit = (reference) => (reference === null ? 0 : (reference * ABERRANT_PERCENT) / 100);
      const low = Math.min(limit(before), limit(referenceMs));
      const high = Math.max(limit(before), limit(referenceMs));
      const rows = [];
      for (let bucket = Math.floor(low / BUCKET_MS); bucket <= Math.floor(high / BUCKET_MS); bucket += 1) {
        for (const row of byTime.get(bucket) ?? []) rows.push(row);
      }
      return { referenceMs, rows };
    },
  };
}
