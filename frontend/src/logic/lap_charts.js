// The series of the three lap-by-lap charts: lap times, gap to a reference bike, and
// overall position. Points are {x: lap, y}; a lap that does not count is a null y, which
// leaves a gap in the line rather than joining across it. Stacked sessions follow one
// another along the lap axis (logic/view_data.js lapAxis).
import { cleanLaps } from './clean_laps.js';
import { analysisMemo, keptWithHistory } from './derived.js';
import { bikeData, lapAxis, recordedLaps, riderName, valueAt } from './view_data.js';

// Lap times in seconds, one series per bike, each point with its rider (di). With
// exclude the in and out laps and the slow laps go; untimed and aberrant laps never
// count. hidden: the riders switched off, as "<number>:<di>". Also each bike's best lap
// (aberrant laps never make it) and each stint's mean over the laps that count.
export function lapTimeSeries(view, numbers, { percent, exclude = true, hidden = [] }) {
  const off = new Set(hidden);
  const series = [];
  for (const number of numbers) {
    const data = bikeData(view, number);
    if (!data) continue;
    const { bike, history } = data;
    const counted = new Set(cleanLaps(history, percent, { exclude }).map((lap) => lap.row));
    const points = [];
    const riders = new Map();
    for (const lap of recordedLaps(history)) {
      if (lap.di !== null && !riders.has(lap.di)) riders.set(lap.di, riderName(bike, lap.di));
      const shown = counted.has(lap.row) && !off.has(`${number}:${lap.di}`);
      points.push({ x: lapAxis(lap), y: shown ? lap.ms / 1000 : null, di: lap.di, stint: lap.stint });
    }
    const analysis = analysisMemo(history, percent, exclude);
    const stintMeans = analysis.stints
      .filter((stint) => Number.isFinite(stint.stats.mean))
      .map((stint) => ({ from: lapAxis(stint, stint.firstLap), to: lapAxis(stint, stint.lastLap), y: stint.stats.mean / 1000, stint: stint.number }));
    series.push({
      number,
      team: String(bike.team ?? ''),
      points,
      bestLap: history.bestMs === null ? null : history.bestMs / 1000,
      stintMeans,
      riders: [...riders.entries()].sort((a, b) => a[0] - b[0]).map(([di, name]) => ({ di, name })),
    });
  }
  return series;
}

// The race time of each recorded lap of a bike: Map lap (on the lap axis) → seconds.
const crossingsKept = keptWithHistory();
function crossings(view, number) {
  const data = bikeData(view, number);
  if (!data) return new Map();
  return crossingsKept(data.history, '', () => {
    const times = new Map();
    for (const lap of recordedLaps(data.history)) {
      const race = valueAt(view.snapshot.cols.race, lap.row);
      if (race !== null) times.set(lapAxis(lap), race);
    }
    return times;
  });
}

// Gap to the reference at the end of each lap both completed, in seconds (positive:
// behind). The reference need not be one of the bikes drawn.
export function gapSeries(view, numbers, reference) {
  if (reference === null || reference === undefined) return [];
  const base = crossings(view, reference);
  if (!base.size) return [];
  return numbers.filter((number) => bikeData(view, number)).map((number) => {
    const points = [];
    for (const [lap, race] of crossings(view, number)) {
      if (base.has(lap)) points.push({ x: lap, y: Math.round((race - base.get(lap)) * 1000) / 1000 });
    }
    return { number, points };
  });
}

// Overall position at the end of each lap (a 0 or missing position is no point).
const positionsKept = keptWithHistory();
export function positionSeries(view, numbers) {
  const { pos } = view.snapshot.cols;
  return numbers.map((number) => bikeData(view, number)).filter(Boolean).map(({ bike, history }) => ({
    number: bike.number,
    points: positionsKept(history, '', () => recordedLaps(history).map((lap) => ({ x: lapAxis(lap), y: valueAt(pos, lap.row) }))),
  }));
}
