// The field's fastest laps and best stints, within a race-time window and categories.
// The whole field counts, not only the selected bikes. A lap belongs to a window by the
// race time of its crossing, windows being half-open ([6 h, 12 h)); the lap-0 passing
// belongs to none. Aberrant laps (timing glitches) never count, and a best stint needs
// at least MIN_STINT_LAPS clean laps within the window.
import { cleanLaps } from './clean_laps.js';
import { bikeData, riderName, toMs, valueAt } from './view_data.js';

export const COUNTS = Object.freeze([10, 20, 50, 100]);
// Windows in hours of race time; null is the whole race.
export const WINDOWS = Object.freeze([null, [0, 6], [6, 12], [12, 18], [18, 24]]);
export const MIN_STINT_LAPS = 3;

export function windowKey(window) {
  return window ? `${window[0]}-${window[1]}` : 'all';
}

export function windowOf(key) {
  return WINDOWS.find((window) => windowKey(window) === key) ?? null;
}

function inWindow(lap, window) {
  if (lap.lap < 1 || lap.race === null) return false;
  return window === null || (lap.race >= window[0] * 3600 && lap.race < window[1] * 3600);
}

const EVERY_BIKE = () => true;

// The bikes of the field that pass (the chosen categories), with their history of
// every session.
function field(view, passes) {
  const out = [];
  for (const number of new Set(view.entries.map((entry) => entry.number))) {
    const data = bikeData(view, number);
    if (data && passes(data.bike)) out.push(data);
  }
  return out;
}

// A bike's own laps that may rank, fastest first, per window: kept for as long as the
// bike's history is the same object, so a poll sorts again only the bikes it moved.
const rankedLaps = new WeakMap();
function bikeLaps(history, window) {
  let byWindow = rankedLaps.get(history);
  if (!byWindow) {
    byWindow = new Map();
    rankedLaps.set(history, byWindow);
  }
  const key = windowKey(window);
  let laps = byWindow.get(key);
  if (!laps) {
    laps = history.laps.filter((lap) => lap.row >= 0 && lap.ms !== null && !lap.aberrant && inWindow(lap, window));
    laps.sort(byTime);
    byWindow.set(key, laps);
  }
  return laps;
}
const byTime = (a, b) => a.ms - b.ms || a.race - b.race;

// options: {count, window, passes(bike): the categories' filter}
export function fastestLaps(view, { count = 10, window = null, passes = EVERY_BIKE }) {
  const { cols } = view.snapshot;
  // No bike places more than `count` laps in the list: only each bike's fastest are merged.
  const laps = [];
  for (const { bike, history } of field(view, passes)) {
    const own = bikeLaps(history, window);
    for (let i = 0; i < own.length && i < count; i += 1) laps.push({ bike, lap: own[i] });
  }
  laps.sort((a, b) => byTime(a.lap, b.lap));
  return Object.freeze(laps.slice(0, count).map(({ bike, lap }, i) => Object.freeze({
    rank: i + 1,
    number: bike.number,
    team: String(bike.team ?? ''),
    rider: riderName(bike, lap.di),
    di: lap.di,
    stint: lap.stint,
    lap: lap.lap,
    ms: lap.ms,
    sectors: Object.freeze([1, 2, 3, 4].map((s) => {
      const value = valueAt(cols[`i${s}`], lap.row);
      return value === null ? null : toMs(value);
    })),
    speed: valueAt(cols.i5, lap.row),
  })));
}

// A bike's stints that may rank, at one threshold and window: what a stint shows
// depends only on the bike's history, so it is worked out once per history.
const rankedStints = new WeakMap();
function bikeStints(history, window, percent) {
  let byKey = rankedStints.get(history);
  if (!byKey) {
    byKey = new Map();
    rankedStints.set(history, byKey);
  }
  const key = `${windowKey(window)}|${percent}`;
  let stints = byKey.get(key);
  if (stints) return stints;
  const byStint = new Map();
  for (const lap of cleanLaps(history, percent)) {
    if (!inWindow(lap, window)) continue;
    if (!byStint.has(lap.stint)) byStint.set(lap.stint, []);
    byStint.get(lap.stint).push(lap.ms);
  }
  stints = [];
  for (const stint of history.stints) {
    const times = byStint.get(stint.number) ?? [];
    if (stint.lap0 || times.length < MIN_STINT_LAPS) continue;
    let sum = 0;
    let best = Infinity;
    for (const ms of times) {
      sum += ms;
      if (ms < best) best = ms;
    }
    stints.push({ stint, cleanLaps: times.length, mean: Math.round(sum / times.length), best });
  }
  stints.sort(byMean);
  byKey.set(key, stints);
  return stints;
}
const byMean = (a, b) => a.mean - b.mean || a.best - b.best;

// options: {count, window, passes, percent}: the stints' means over their clean laps.
export function bestStints(view, { count = 10, window = null, passes = EVERY_BIKE, percent }) {
  // Each bike's stints come best first: only its first `count` can place.
  const stints = [];
  for (const { bike, history } of field(view, passes)) {
    const own = bikeStints(history, window, percent);
    for (let i = 0; i < own.length && i < count; i += 1) {
      const { stint, cleanLaps: clean, mean, best } = own[i];
      stints.push({
        number: bike.number, team: String(bike.team ?? ''), rider: riderName(bike, stint.rider), di: stint.rider,
        stint: stint.number, firstLap: stint.firstLap, lastLap: stint.lastLap, laps: stint.laps, cleanLaps: clean,
        mean, best,
      });
    }
  }
  stints.sort(byMean);
  return Object.freeze(stints.slice(0, count).map((stint, i) => Object.freeze({ rank: i + 1, ...stint })));
}
