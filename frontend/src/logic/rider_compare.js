// The rider comparison: the distribution of each rider's lap times over the laps that
// count (the clean laps with exclude), for the box plot, mean ± σ, bars, scatter and the
// summary table. Mean, median (upper) and σ are the lap statistics every view uses;
// the box's quartiles take the same upper rule (the value at n/4 and 3n/4 of the sorted
// laps) and its whiskers reach the farthest laps within 1.5 box heights of the box.
import { cleanLaps, lapStatistics } from './clean_laps.js';
import { bikeData, riderName } from './view_data.js';

export const METRICS = Object.freeze(['mean', 'median', 'best']);

function distribution(times) {
  const sorted = Float64Array.from(times).sort();
  const n = sorted.length;
  const stats = lapStatistics(times);
  if (!n) return { ...stats, best: null, q1: null, q3: null, low: null, high: null };
  const q1 = sorted[Math.floor(n / 4)];
  const q3 = sorted[Math.min(n - 1, Math.floor((3 * n) / 4))];
  const reach = 1.5 * (q3 - q1);
  const low = sorted.find((value) => value >= q1 - reach);
  const high = [...sorted].reverse().find((value) => value <= q3 + reach);
  return { ...stats, best: sorted[0], q1, q3, low, high };
}

// One entry per rider of the selected bikes (bike by bike, riders by their index):
// {number, team, di, name, times (ms), laps, mean, median, best, sigma, q1, q3, low, high}.
export function riderDistributions(view, numbers, { percent, exclude = true }) {
  const riders = [];
  for (const number of numbers) {
    const data = bikeData(view, number);
    if (!data) continue;
    const { bike, history } = data;
    const byRider = new Map();
    for (const lap of history.laps) if (lap.row >= 0 && lap.lap >= 1 && lap.di !== null && !byRider.has(lap.di)) byRider.set(lap.di, []);
    for (const lap of cleanLaps(history, percent, { exclude })) if (lap.di !== null) byRider.get(lap.di)?.push(lap.ms);
    for (const di of [...byRider.keys()].sort((a, b) => a - b)) {
      const times = byRider.get(di);
      riders.push(Object.freeze({ number, team: String(bike.team ?? ''), di, name: riderName(bike, di), times, ...distribution(times) }));
    }
  }
  return riders;
}

export function metricOf(rider, metric) {
  return METRICS.includes(metric) ? rider[metric] : rider.mean;
}
