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
  return history.laps.filter((lap) => {
    if (lap.ms === null || lap.aberrant) return false;
    if (stint !== null && lap.stint !== stint) return false;
    if (!exclude) return true;
    return !lap.inLap && !lap.outLap && !isSlowLap(lap.ms, best, percent);
  });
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

// The figures of a bike at one threshold: the whole race and each stint, in one pass.
export function bikeAnalysis(history, percent, exclude = true) {
  const byStint = new Map(history.stints.map((stint) => [stint.number, []]));
  const all = [];
  for (const lap of cleanLaps(history, percent, { exclude })) {
    all.push(lap.ms);
    byStint.get(lap.stint)?.push(lap.ms);
  }
  const stints = history.stints.map((stint) => Object.freeze({ ...stint, stats: lapStatistics(byStint.get(stint.number)) }));
  return Object.freeze({ stats: lapStatistics(all), stints: Object.freeze(stints) });
}
