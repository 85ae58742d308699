// Top speed at the speed trap (i5, km/h) by bike or by rider. A glitch of the trap (a
// value far above what the session's bikes reach) never counts, not even as the best;
// then, before any mean, a speed more than 10 % below the group's best is dropped (a lap
// slowed by traffic, a Safety Car, the pits).
import { cleanLaps, mean, upperMedian } from './clean_laps.js';
import { memoLast } from './memo.js';
import { bikeData, recordedLaps, riderName, valueAt } from './view_data.js';

export const SPEED_VALUES = Object.freeze(['best', 'top3', 'top5', 'all', 'median']);
export const OUTLIER_PERCENT = 10;
// A trap value above the session's median speed by more than this is a glitch.
export const GLITCH_PERCENT = 25;

// Speeds are compared in hundredths of km/h, as the trap gives them.
const hundredths = (kmh) => Math.round(kmh * 100);

// The session's median trap speed in hundredths (its upper median), null without one.
export const sessionSpeedReference = memoLast((i5, passings) => {
  const values = [];
  for (let row = 0; row < passings; row += 1) {
    const value = valueAt(i5, row);
    if (value !== null) values.push(hundredths(value));
  }
  return upperMedian(values);
});

export function isGlitchSpeed(speedHundredths, reference) {
  return reference !== null && speedHundredths * 100 > reference * (100 + GLITCH_PERCENT);
}

// The speeds kept of a group (hundredths), highest first.
export function keptSpeeds(values, reference) {
  const valid = values.filter((value) => !isGlitchSpeed(value, reference)).sort((a, b) => b - a);
  if (!valid.length) return [];
  const best = valid[0];
  return valid.filter((value) => value * 100 >= best * (100 - OUTLIER_PERCENT));
}

// The chosen value of the kept speeds, in km/h, or null.
export function speedValue(kept, value) {
  if (!kept.length) return null;
  let result;
  if (value === 'top3') result = mean(kept.slice(0, 3));
  else if (value === 'top5') result = mean(kept.slice(0, 5));
  else if (value === 'all') result = mean(kept);
  else if (value === 'median') result = upperMedian(kept);
  else result = kept[0];
  return result / 100;
}

function speedsOf(view, data, { percent, exclude }) {
  const { i5 } = view.snapshot.cols;
  const laps = exclude ? cleanLaps(data.history, percent, { exclude: true }) : recordedLaps(data.history);
  const byRider = new Map();
  for (const lap of laps) {
    if (lap.row < 0 || lap.lap < 1) continue;
    const value = valueAt(i5, lap.row);
    if (value === null) continue;
    if (!byRider.has(lap.di)) byRider.set(lap.di, []);
    byRider.get(lap.di).push(hundredths(value));
  }
  return byRider;
}

// options: {percent, exclude, value, group ('bike' | 'rider'), reference, gap ('none' |
// 'abs' | 'rel')}. Gives {rows, reference, best}: rows by decreasing speed, rows
// without a value last; each row {number, team, di, name, speed (km/h or null), gap}
// (gap in km/h or %, positive: faster than the reference).
export function topSpeedTable(view, numbers, options) {
  const reference = sessionSpeedReference(view.snapshot.cols.i5, view.passings);
  const value = SPEED_VALUES.includes(options.value) ? options.value : 'best';
  const speedOf = (values) => speedValue(keptSpeeds(values, reference), value);
  const rows = [];
  const bikeRow = (number) => {
    const data = bikeData(view, number);
    return data ? { bike: data.bike, byRider: speedsOf(view, data, options) } : null;
  };
  const whole = (number, found) => ({
    number, team: String(found.bike.team ?? ''), di: null, name: '', speed: speedOf([...found.byRider.values()].flat()),
  });
  for (const number of numbers) {
    const found = bikeRow(number);
    if (!found) continue;
    if (options.group === 'rider') {
      for (const di of [...found.byRider.keys()].filter((key) => key !== null).sort((a, b) => a - b)) {
        rows.push({ number, team: String(found.bike.team ?? ''), di, name: riderName(found.bike, di), speed: speedOf(found.byRider.get(di)) });
      }
    } else {
      rows.push(whole(number, found));
    }
  }
  let base = null;
  if (options.gap && options.gap !== 'none' && options.reference) {
    const found = bikeRow(options.reference);
    if (found) base = whole(options.reference, found);
  }
  const shown = base && !rows.some((row) => row.number === base.number && row.di === null) ? [base, ...rows] : rows;
  const ordered = shown.map((row, index) => ({ row, index }))
    .sort((a, b) => (b.row.speed ?? -Infinity) - (a.row.speed ?? -Infinity) || a.index - b.index)
    .map(({ row }) => ({
      ...row,
      isReference: base !== null && row.number === base.number && row.di === null,
      gap: base === null || row.speed === null || base.speed === null ? null
        : options.gap === 'rel' ? (100 * (row.speed - base.speed)) / base.speed : row.speed - base.speed,
    }));
  const present = ordered.map((row) => row.speed).filter((speed) => speed !== null);
  return { rows: ordered, reference: base, best: present.length ? Math.max(...present) : null };
}
