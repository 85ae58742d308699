// Flags of one lap record, computed once when it arrives, so every view agrees on
// which laps count.
//   UNTIMED      no lap time: lap 0, a null, a zero, a negative or unreadable time
//   ABERRANT     a timing glitch: shorter than 80 % of the session's 10th-percentile lap
//   PIT_SECTORS  the lap went through the pit lane (a pit flag is set): its sectors
//                hold pit-lane time and never make a best sector
export const UNTIMED = 1;
export const ABERRANT = 2;
export const PIT_SECTORS = 4;

// Below this many timed laps the session has no reference yet and no lap is aberrant.
export const REFERENCE_MIN_LAPS = 20;
const ABERRANT_PERCENT = 80;

// Lap time in whole milliseconds, or null for an untimed lap.
export function lapMs(t, lap) {
  if (!(lap >= 1) || typeof t !== 'number' || !(t > 0) || !Number.isFinite(t)) return null;
  return Math.round(t * 1000);
}

export function lapFlags(cols, row, referenceMs) {
  let flags = 0;
  const ms = lapMs(cols.t[row], cols.lap[row]);
  if (ms === null) flags |= UNTIMED;
  else if (referenceMs !== null && ms * 100 < referenceMs * ABERRANT_PERCENT) flags |= ABERRANT;
  if (cols.pin[row] || cols.pout[row] || cols.pinf[row] || cols.poutf[row]) flags |= PIT_SECTORS;
  return flags;
}

// The session's reference lap: its 10th-percentile timed lap in ms, null when too few.
// A quantile low in the field, not the best: one glitch cannot move it.
export function referenceLapMs(cols, count) {
  const times = [];
  for (let row = 0; row < count; row += 1) {
    const ms = lapMs(cols.t[row], cols.lap[row]);
    if (ms !== null) times.push(ms);
  }
  if (times.length < REFERENCE_MIN_LAPS) return null;
  const sorted = Float64Array.from(times).sort();
  return sorted[Math.floor(sorted.length / 10)];
}
