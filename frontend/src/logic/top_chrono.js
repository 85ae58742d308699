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

// options: {count, window, passes(bike): the categories' filter}
export function fastestLaps(view, { count = 10, window = null, passes = EVERY_BIKE }) {
  const { cols } = view.snapshot;
  const laps = [];
  for (const { bike, history } of field(view, passes)) {
    for (const lap of history.laps) {
      if (lap.row < 0 || lap.ms === null || lap.aberrant || !inWindow(lap, window)) continue;
      laps.push({ bike, lap });
    }
  }
  laps.sort((a, b) => a.lap.ms - b.lap.ms || a.lap.race - b.lap.race);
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

// options: {count, window, passes, percent}: the stints' means over their clean laps.
export function bestStints(view, { count = 10, window = null, passes = EVERY_BIKE, percent }) {
  const stints = [];
  for (const { bike, history } of field(view, passes)) {
    const clean = cleanLaps(history, percent).filter((lap) => inWindow(lap, window));
    for (const stint of history.stints) {
      if (stint.lap0) continue;
      const times = clean.filter((lap) => lap.stint === stint.number).map((lap) => lap.ms);
      if (times.length < MIN_STINT_LAPS) continue;
      stints.push({
        number: bike.number, team: String(bike.team ?? ''), rider: riderName(bike, stint.rider), di: stint.rider,
        stint: stint.number, firstLap: stint.firstLap, lastLap: stint.lastLap, laps: stint.laps, cleanLaps: times.length,
        mean: Math.round(times.reduce((sum, ms) => sum + ms, 0) / times.length), best: Math.min(...times),
      });
    }
  }
  stints.sort((a, b) => a.mean - b.mean || a.best - b.best);
  return Object.freeze(stints.slice(0, count).map((stint, i) => Object.freeze({ rank: i + 1, ...stint })));
}
