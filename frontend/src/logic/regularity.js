// The consistency table: the lap statistics (mean, upper median, sample σ) of the clean
// laps of each rider, stint or team of the selected bikes, sorted by the chosen measure.
// Bests and σ bands read the value as written (whole milliseconds, σ to the thousandth
// of a second), so a σ of 0.9996 s, written "1.000s", is "Bon", not "Excellent".
import { cleanLaps, lapStatistics } from './clean_laps.js';
import { isFinisher } from './race_end.js';
import { sigmaBand } from './rider_recap.js';
import { bikeData, categoryCode, riderName } from './view_data.js';

export const GROUPINGS = Object.freeze(['rider', 'stint', 'team']);
export const MEASURES = Object.freeze(['mean', 'median', 'sigma']);

// The help's reading of σ: under 1 s "Excellent", up to 2 s excluded "Bon", then "Variable".
const BADGES = { lo: 'excellent', mid: 'good', hi: 'variable' };
export function sigmaBadge(sigmaMs) {
  const band = sigmaBand(Number.isFinite(sigmaMs) ? Math.round(sigmaMs) : null);
  return band ? BADGES[band] : null;
}

function shown(value) {
  return Number.isFinite(value) ? Math.round(value) : null;
}

function groupsOf(data, group, percent, exclude) {
  const { bike, history } = data;
  const laps = cleanLaps(history, percent, { exclude });
  const base = { number: bike.number, cat: categoryCode(bike), team: String(bike.team ?? '') };
  if (group === 'team') return [{ ...base, di: null, stint: null, times: laps.map((lap) => lap.ms) }];
  if (group === 'stint') {
    return history.stints.filter((stint) => !stint.lap0).map((stint) => ({
      ...base, di: stint.rider, name: riderName(bike, stint.rider), stint: stint.number,
      times: laps.filter((lap) => lap.stint === stint.number).map((lap) => lap.ms),
    }));
  }
  const riders = new Map();
  for (const lap of laps) {
    if (!riders.has(lap.di)) riders.set(lap.di, []);
    riders.get(lap.di).push(lap.ms);
  }
  return [...riders].sort((a, b) => (a[0] ?? Infinity) - (b[0] ?? Infinity))
    .map(([di, times]) => ({ ...base, di, name: riderName(bike, di), stint: null, times }));
}

// options: {group, sort, exclude, percent, finishersOnly, now}
export function regularityTable(view, numbers, { group = 'rider', sort = 'mean', exclude = true, percent, finishersOnly = false, now = null }) {
  const rows = [];
  for (const number of numbers) {
    const data = bikeData(view, number);
    if (!data || (finishersOnly && !isFinisher(view, data.entry, now))) continue;
    for (const { times, ...row } of groupsOf(data, group, percent, exclude)) {
      const stats = lapStatistics(times);
      rows.push(Object.freeze({
        ...row, laps: stats.laps, mean: shown(stats.mean), median: shown(stats.median), sigma: shown(stats.sigma),
        badge: sigmaBadge(stats.sigma),
      }));
    }
  }
  const key = MEASURES.includes(sort) ? sort : 'mean';
  rows.sort((a, b) => (a[key] ?? Infinity) - (b[key] ?? Infinity));
  const best = Object.fromEntries(MEASURES.map((measure) => {
    const values = rows.map((row) => row[measure]).filter((value) => value !== null);
    return [measure, values.length ? Math.min(...values) : null];
  }));
  return Object.freeze({ rows: Object.freeze(rows), best: Object.freeze(best) });
}
