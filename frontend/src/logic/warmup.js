// Warm-up and stint end: how a rider's laps run from the pit exit, or into the pit-in,
// averaged over his stints. Warm-up counts only the stints that begin with a pit exit
// (point 0 the out lap, point 1 the first timed lap after it, …); stint end counts only
// the stints ended by a pit-in (point 0 the in lap, −1 the lap before it, …). The
// measure is the lap time or one sector; a lap without that value, or an aberrant one,
// gives no value to its point.
import { bikeData, riderName, toMs, valueAt } from './view_data.js';

export const MODES = Object.freeze(['warmup', 'end']);
export const MEASURES = Object.freeze(['lap', 's1', 's2', 's3', 's4']);

function measureOf(lap, measure, cols) {
  if (lap.aberrant || lap.row < 0) return null;
  if (measure === 'lap') return lap.ms;
  const value = valueAt(cols[`i${measure.slice(1)}`], lap.row);
  return value === null ? null : toMs(value);
}

// The laps of each stint that counts, placed: [{rider, points: [[x, lap]]}]. When the
// timing left out the stop's pit-in lap, the out lap's record spans both laps and the
// stop: it is no out lap's time, and point 0 of that stint stays empty.
function placedLaps(history, mode, count) {
  const placed = [];
  const createdBefore = new Set(history.stops.filter((stop) => stop.pitInCreated).map((stop) => stop.to));
  for (const stint of history.stints) {
    const laps = history.laps.filter((lap) => lap.stint === stint.number);
    if (mode === 'warmup') {
      if (!laps[0]?.outLap) continue;
      const points = laps.slice(0, count + 1).map((lap, x) => [x, lap]);
      placed.push({ rider: stint.rider, points: createdBefore.has(stint.number) ? points.slice(1) : points });
    } else {
      if (stint.ends !== 'stop' || !laps.length) continue;
      const tail = laps.slice(-(count + 1));
      placed.push({ rider: stint.rider, points: tail.map((lap, i) => [i - (tail.length - 1), lap]) });
    }
  }
  return placed;
}

// options: {mode, measure, count, hiddenRiders: Set of "number:di"}. One series per rider
// of the selected bikes: {key, number, di, name, stints, points: [{x, y (ms)}]}.
export function warmupSeries(view, numbers, { mode = 'warmup', measure = 'lap', count = 3, hiddenRiders = new Set() }) {
  const { cols } = view.snapshot;
  const series = [];
  for (const number of numbers) {
    const data = bikeData(view, number);
    if (!data) continue;
    const byRider = new Map();
    for (const { rider, points } of placedLaps(data.history, mode, count)) {
      if (!byRider.has(rider)) byRider.set(rider, { stints: 0, at: new Map() });
      const entry = byRider.get(rider);
      entry.stints += 1;
      for (const [x, lap] of points) {
        const value = measureOf(lap, measure, cols);
        if (value === null) continue;
        if (!entry.at.has(x)) entry.at.set(x, []);
        entry.at.get(x).push(value);
      }
    }
    for (const [di, { stints, at }] of [...byRider].sort((a, b) => (a[0] ?? Infinity) - (b[0] ?? Infinity))) {
      const key = `${number}:${di}`;
      if (hiddenRiders.has(key)) continue;
      const points = [...at].sort((a, b) => a[0] - b[0])
        .map(([x, values]) => Object.freeze({ x, y: Math.round(values.reduce((sum, v) => sum + v, 0) / values.length) }));
      series.push(Object.freeze({ key, number, di, name: riderName(data.bike, di), stints, points: Object.freeze(points) }));
    }
  }
  return Object.freeze(series);
}

// The riders of the selected bikes, for the "Pilote" buttons: [{key, number, di, name}].
export function ridersOf(view, numbers) {
  const riders = [];
  for (const number of numbers) {
    const data = bikeData(view, number);
    if (!data) continue;
    const seen = [...new Set(data.history.laps.map((lap) => lap.di).filter((di) => di !== null))].sort((a, b) => a - b);
    for (const di of seen) riders.push(Object.freeze({ key: `${number}:${di}`, number, di, name: riderName(data.bike, di) }));
  }
  return Object.freeze(riders);
}
