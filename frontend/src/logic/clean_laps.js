// Clean laps and the lap statistics every view uses. Limits are compared in whole
// milliseconds (t × 100 > best × (100 + p)), so rounding never moves a lap across
// the threshold. The reference is the bike's best timed lap that is not aberrant.

export const THRESHOLD_MIN = 3;
export const THRESHOLD_MAX = 40;
export const THRESHOLD_DEFAULT = 10;

// The arithmetic mean of a list of numbers, unrounded (each caller rounds as it writes);
// null when empty.
export function mean(values) {
  if (!values.length) return null;
  let sum = 0;
  for (const value of values) sum += value;
  return sum / values.length;
}

// The upper median of a list of numbers (the value at n/2 of the sorted list); null when empty.
export function upperMedian(values) {
  if (!values.length) return null;
  const sorted = Float64Array.from(values).sort();
  return sorted[sorted.length >> 1];
}

// True when a lap of ms is slower than best × (1 + percent / 100).
export function isSlowLap(ms, bestMs, percent) {
  return ms * 100 > bestMs * (100 + percent);
}

// The limit itself, rounded to the millisecond, for display ("2:29.637").
export function slowLapLimitMs(bestMs, percent) {
  return Math.round((bestMs * (100 + percent)) / 100);
}

// The laps of a history (logic/stints.js) that a view averages. With exclude (the
// views' "Exclure in/out & lents", ticked by default) the in and out laps of stops and
// the slow laps go; untimed and aberrant laps never count.
export function cleanLaps(history, percent, { exclude = true, stint = null } = {}) {
  const best = history.bestMs;
  const { laps } = history;
  const clean = [];
  // An indexed loop: filtering the frozen list is several times slower in some engines.
  for (let k = 0; k < laps.length; k += 1) {
    const lap = laps[k];
    if (lap.ms === null || lap.aberrant) continue;
    if (stint !== null && lap.stint !== stint) continue;
    if (exclude && (lap.inLap || lap.outLap || isSlowLap(lap.ms, best, percent))) continue;
    clean.push(lap);
  }
  return clean;
}

// Mean, upper median and sample standard deviation (n − 1) of lap times in ms; a
// deviation needs two laps, so with fewer it is null (shown "—").
export function lapStatistics(times) {
  const n = times.length;
  if (!n) return Object.freeze({ laps: 0, mean: null, median: null, sigma: null });
  let sum = 0;
  for (const ms of times) sum += ms;
  const mean = sum / n;
  let squares = 0;
  for (const ms of times) squares += (ms - mean) ** 2;
  return Object.freeze({ laps: n, mean, median: upperMedian(times), sigma: n < 2 ? null : Math.sqrt(squares / (n - 1)) });
}

// σ in seconds with three decimals and the unit ("2.012s"), "—" without one.
export function formatSigma(sigmaMs) {
  return Number.isFinite(sigmaMs) ? `${(sigmaMs / 1000).toFixed(3)}s` : '\u2014';
}

// A stint's figures at one threshold, kept per stint: a poll lays out the bike's last
// stint again and keeps the others as they were, so only that one is counted again
// (unless the bike's best moved, which can change which laps of every stint are slow).
const stintFigures = new WeakMap();
function stintWithStats(stint, times, key) {
  let held = stintFigures.get(stint);
  if (!held) {
    held = new Map();
    stintFigures.set(stint, held);
  }
  if (!held.has(key)) held.set(key, Object.freeze({ ...stint, stats: lapStatistics(times) }));
  return held.get(key);
}

// The figures of a bike at one threshold: each stint, and the whole race. The whole
// race's are worked out when first read: sorting every lap of a 24-hour race for its
// median at each poll would cost the tower, which reads only the stint's.
export function bikeAnalysis(history, percent, exclude = true) {
  const byStint = new Map(history.stints.map((stint) => [stint.number, []]));
  const clean = cleanLaps(history, percent, { exclude });
  for (const lap of clean) byStint.get(lap.stint)?.push(lap.ms);
  const key = `${percent}|${exclude}|${history.bestMs}`;
  const stints = history.stints.map((stint) => stintWithStats(stint, byStint.get(stint.number), key));
  let whole = null;
  return Object.freeze({
    get stats() {
      whole ??= lapStatistics(clean.map((lap) => lap.ms));
      return whole;
    },
    stints: Object.freeze(stints),
  });
}
