// The scouting table: riders rated out of 100 over the races of the loaded stack, to
// compare riders on figures. Pure; the workspace (scouting/) draws it.
//
// Each race session of the stack counts apart, and each class within it, so different
// circuits and machines do not distort the ranking:
//   pace     the rider's mean clean dry lap over the best mean of the class in that race
//   best     the rider's best clean dry lap over the class's best lap in that race
//   sigma    the standard deviation of the rider's clean dry laps (ms)
//   warmup   how far the first flying lap after each of the rider's stops is above the
//            rider's own mean in that race (ms); the out lap itself holds the pit lane
//            and the stop, which the rider does not control
// Clean laps are the page's own (logic/clean_laps.js: no in or out lap, no slow or
// aberrant lap) at the slow-lap threshold; laps run in the wet (below) count in none of
// the four axes and give the wet score instead. A rider's races are combined weighted by
// their laps; a race of fewer than LOW_SAMPLE_LAPS clean laps is flagged "⚠" and weighs
// half. Each axis is then scaled over the riders shown: the best tends to 100 and the
// worst to 0, the bounds being the 10th and 90th percentiles so that one outlier does
// not crush the others (scores clamped to 0..100). With one rider, or all riders equal,
// nobody is better than anyone: everyone gets 50. A missing axis (a rider who never left
// the pits after a stop has no warm-up; one clean lap has no σ) is shown "—" and the
// score is the mean of the axes present.
//
// Wet laps: the timing does not report the weather, so rain is read from the lap times.
// The race is cut into five-minute slices by each lap's start; a slice whose laps run
// 5 % to 30 % above their bikes' usual pace (the 25th percentile of each bike's laps),
// half of the field or more at once, and which no safety car, full-course yellow or red
// flag explains, is wet. Slower than 30 % is a neutralisation, not rain: a slice where a
// fifth of the laps are that slow is left dry, since the timing's files do not always
// carry the flag history.
import { cleanLaps, isSlowLap, lapStatistics } from './clean_laps.js';
import { historyOf } from './derived.js';
import { riderKey, sessionsOfRole, viewOf } from './session_stack.js';

export const SCOUT_AXES = Object.freeze(['pace', 'best', 'sigma', 'warmup']);
export const LOW_SAMPLE_LAPS = 10;
const LOW_SAMPLE_WEIGHT = 0.5;
const SLICE_S = 300;
const WET_FROM = 1.05;
const WET_TO = 1.3;
const NEUTRALISED = new Set(['sc', 'fcy', 'red']);
// A flying lap after a stop further than this above the bike's best is not a racing lap.
const WARMUP_LIMIT_PERCENT = 25;
const TYRE_MIN_LAPS = 8;
const TYRE_EDGE_LAPS = 3;
// The time gained at the end of stints that fills the "Crescendo" flame.
export const CRESCENDO_FULL_MS = 1500;

function mean(values) {
  if (!values.length) return null;
  let sum = 0;
  for (const value of values) sum += value;
  return sum / values.length;
}

function quantile(sorted, q) {
  if (!sorted.length) return null;
  const at = (sorted.length - 1) * q;
  const low = Math.floor(at);
  const high = Math.ceil(at);
  return sorted[low] + (sorted[high] - sorted[low]) * (at - low);
}

// ---- wet laps ----------------------------------------------------------------------

// Neutralised periods of the flag history: [[from, to]] in seconds of race time.
function neutralisedPeriods(flagHistory, end) {
  const periods = [];
  let open = null;
  for (const change of Array.isArray(flagHistory) ? flagHistory : []) {
    const t = Number(change?.t);
    if (!Number.isFinite(t)) continue;
    const neutral = NEUTRALISED.has(change.state);
    if (neutral && open === null) open = t;
    else if (!neutral && open !== null) {
      periods.push([open, t]);
      open = null;
    }
  }
  if (open !== null) periods.push([open, end]);
  return periods;
}

// The bikes' laps that ran in the wet: Map(entry -> Set(lap number)).
export function wetLapsOf(view) {
  const slices = new Map();
  const starts = new Map();
  let end = 0;
  for (const entry of view.entries) {
    const history = historyOf(view, entry);
    const timed = history.laps.filter((lap) => lap.ms !== null && !lap.aberrant && !lap.inLap && !lap.outLap && lap.race !== null);
    if (timed.length < 5) continue;
    const sorted = timed.map((lap) => lap.ms).sort((a, b) => a - b);
    const usual = quantile(sorted, 0.25);
    const own = new Map();
    for (const lap of timed) {
      const start = lap.race - lap.ms / 1000;
      end = Math.max(end, lap.race);
      const slice = Math.floor(start / SLICE_S);
      own.set(lap.lap, slice);
      if (!slices.has(slice)) slices.set(slice, new Map());
      // One ratio per bike and slice: the bike's median there.
      const perBike = slices.get(slice);
      if (!perBike.has(entry)) perBike.set(entry, []);
      perBike.get(entry).push(lap.ms / usual);
    }
    starts.set(entry, own);
  }
  const neutral = neutralisedPeriods(view.snapshot.flagHistory, end);
  const field = starts.size;
  const wetSlices = new Set();
  for (const [slice, perBike] of slices) {
    if (perBike.size < Math.max(2, field / 2)) continue;
    const from = slice * SLICE_S;
    const to = from + SLICE_S;
    if (neutral.some(([a, b]) => a < to && b > from)) continue;
    // A neutralisation's laps at the slice's edge (a safety car coming in or going out)
    // would read as rain once averaged with the green laps around them.
    const all = [...perBike.values()].flat();
    if (all.filter((ratio) => ratio > WET_TO).length >= all.length * 0.2) continue;
    const ratios = [...perBike.values()].map((list) => quantile(list.slice().sort((a, b) => a - b), 0.5)).sort((a, b) => a - b);
    const median = quantile(ratios, 0.5);
    if (median >= WET_FROM && median <= WET_TO) wetSlices.add(slice);
  }
  const wet = new Map();
  for (const [entry, own] of starts) {
    const laps = new Set();
    for (const [lap, slice] of own) if (wetSlices.has(slice)) laps.add(lap);
    wet.set(entry, laps);
  }
  return wet;
}

// ---- one race ------------------------------------------------------------------------

function riderName(bike, di) {
  const name = Array.isArray(bike?.drivers) ? bike.drivers[di - 1] : '';
  return typeof name === 'string' ? name.trim() : '';
}

function warmupDeltas(history, di, riderMean, wet) {
  if (riderMean === null) return [];
  const deltas = [];
  const byLap = new Map(history.laps.map((lap) => [lap.lap, lap]));
  for (const stop of history.stops) {
    const flying = byLap.get(stop.outLap + 1);
    const out = byLap.get(stop.outLap);
    if (!flying || flying.di !== di || (out && out.di !== null && out.di !== di)) continue;
    if (flying.ms === null || flying.aberrant || flying.inLap || flying.outLap || wet.has(flying.lap)) continue;
    if (history.bestMs !== null && isSlowLap(flying.ms, history.bestMs, WARMUP_LIMIT_PERCENT)) continue;
    deltas.push(flying.ms - riderMean);
  }
  return deltas;
}

// Time lost (positive) or gained at the end of the rider's stints: the last laps of a
// stint against its first, over stints of enough clean laps, weighted by their laps.
function tyreLoss(laps) {
  const byStint = new Map();
  for (const lap of laps) {
    if (!byStint.has(lap.stint)) byStint.set(lap.stint, []);
    byStint.get(lap.stint).push(lap.ms);
  }
  let sum = 0;
  let weight = 0;
  for (const times of byStint.values()) {
    if (times.length < TYRE_MIN_LAPS) continue;
    const first = mean(times.slice(0, TYRE_EDGE_LAPS));
    const last = mean(times.slice(-TYRE_EDGE_LAPS));
    sum += (last - first) * times.length;
    weight += times.length;
  }
  return weight ? sum / weight : null;
}

function lastCrossing(history) {
  let last = null;
  for (const lap of history.laps) if (lap.race !== null && (last === null || lap.race > last)) last = lap.race;
  return last;
}

// Every rider of one race session: [{key, name, cls, number, team, finished, laps,
// mean, best, sigma, warmup, tyre, wetMean, wetLaps}], plus whether the race was run
// partly in the wet.
export function raceRiders(view, threshold) {
  const wet = wetLapsOf(view);
  const bikes = new Map(view.snapshot.bikes.map((bike) => [bike.number, bike]));
  let raceEnd = null;
  const histories = view.entries.map((entry) => {
    const history = historyOf(view, entry);
    const last = lastCrossing(history);
    if (last !== null && (raceEnd === null || last > raceEnd)) raceEnd = last;
    return { entry, history, last };
  });
  const riders = [];
  let anyWet = false;
  let anyDry = false;
  for (const { entry, history, last } of histories) {
    const bike = bikes.get(entry.number);
    const wetLaps = wet.get(entry) ?? new Set();
    const typical = (history.typicalMs ?? 0) / 1000;
    const finished = last !== null && raceEnd !== null && last >= raceEnd - 2 * typical;
    const clean = cleanLaps(history, threshold);
    const indices = new Set(history.laps.map((lap) => lap.di).filter((di) => Number.isInteger(di) && di > 0));
    for (const di of indices) {
      const dry = clean.filter((lap) => lap.di === di && !wetLaps.has(lap.lap));
      const wetClean = history.laps.filter((lap) => lap.di === di && wetLaps.has(lap.lap) && lap.ms !== null && !lap.aberrant && !lap.inLap && !lap.outLap);
      const wetBest = wetClean.reduce((best, lap) => Math.min(best, lap.ms), Infinity);
      const wetKept = wetClean.filter((lap) => !isSlowLap(lap.ms, wetBest, threshold)).map((lap) => lap.ms);
      if (!dry.length && !wetKept.length) continue;
      if (dry.length) anyDry = true;
      if (wetKept.length) anyWet = true;
      const stats = lapStatistics(dry.map((lap) => lap.ms));
      const name = riderName(bike, di);
      const key = riderKey(name);
      riders.push({
        key: key || `\u0000${entry.number}\u0000${entry.session ?? ''}\u0000${di}`,
        name,
        cls: String(bike?.cat ?? '').toUpperCase(),
        number: entry.number,
        team: typeof bike?.team === 'string' ? bike.team : '',
        finished,
        laps: stats.laps,
        mean: stats.mean,
        best: dry.length ? Math.min(...dry.map((lap) => lap.ms)) : null,
        sigma: stats.sigma,
        warmup: mean(warmupDeltas(history, di, stats.mean, wetLaps)),
        tyre: tyreLoss(dry),
        wetMean: mean(wetKept),
        wetLaps: wetKept.length,
      });
    }
  }
  return { riders, mixed: anyWet && anyDry };
}

// Relative pace and best lap, and the relative wet mean, within each class of the race.
function relativeToClass(riders) {
  const bestOf = new Map();
  const keep = (cls, field, value) => {
    if (value === null) return;
    const held = bestOf.get(cls) ?? {};
    if (held[field] === undefined || value < held[field]) held[field] = value;
    bestOf.set(cls, held);
  };
  for (const rider of riders) {
    keep(rider.cls, 'mean', rider.mean);
    keep(rider.cls, 'best', rider.best);
    keep(rider.cls, 'wet', rider.wetMean);
  }
  return riders.map((rider) => {
    const best = bestOf.get(rider.cls) ?? {};
    return {
      ...rider,
      pace: rider.mean === null ? null : rider.mean / best.mean,
      bestRel: rider.best === null ? null : rider.best / best.best,
      wetRel: rider.wetMean === null ? null : rider.wetMean / best.wet,
    };
  });
}

// ---- the table ------------------------------------------------------------------------

function weighted(races, field, weightOf) {
  let sum = 0;
  let weight = 0;
  for (const race of races) {
    const value = race[field];
    if (value === null || value === undefined || !Number.isFinite(value)) continue;
    const w = weightOf(race);
    if (w <= 0) continue;
    sum += value * w;
    weight += w;
  }
  return weight ? sum / weight : null;
}

const lapWeight = (race) => race.laps * (race.low ? LOW_SAMPLE_WEIGHT : 1);

// Scales values where lower is better: the best towards 100, the worst towards 0.
export function scaleAxis(values) {
  const present = values.filter((value) => value !== null && Number.isFinite(value));
  const sorted = present.slice().sort((a, b) => a - b);
  let best = quantile(sorted, 0.1);
  let worst = quantile(sorted, 0.9);
  if (sorted.length >= 2 && worst === best) {
    best = sorted[0];
    worst = sorted[sorted.length - 1];
  }
  return values.map((value) => {
    if (value === null || !Number.isFinite(value)) return null;
    if (sorted.length < 2 || worst === best) return 50;
    return Math.min(100, Math.max(0, (100 * (worst - value)) / (worst - best)));
  });
}

// The races of the stack rated: {races: [{id, name, mixed, riders}], categories}.
export function scoutingRaces(stack, { threshold = 10 } = {}) {
  const races = [];
  for (const entry of sessionsOfRole(stack, 'race')) {
    const view = viewOf(entry.document);
    if (!view) continue;
    const { riders, mixed } = raceRiders(view, threshold);
    races.push({ id: entry.id, name: entry.name, mixed, riders: relativeToClass(riders) });
  }
  const categories = [...new Set(races.flatMap((race) => race.riders.map((rider) => rider.cls)).filter(Boolean))].sort();
  return { races, categories };
}

// The rows shown: one per rider and class, filtered, combined and scaled.
// options: category ('' for all), minRaces, finishersOnly.
export function scoutingTable(rated, { category = '', minRaces = 1, finishersOnly = false } = {}) {
  const rows = new Map();
  for (const race of rated.races) {
    for (const rider of race.riders) {
      if (category && rider.cls !== category) continue;
      if (finishersOnly && !rider.finished) continue;
      const id = `${rider.key}\u0001${rider.cls}`;
      if (!rows.has(id)) {
        rows.set(id, { id, name: rider.name, cls: rider.cls, numbers: new Set(), teams: new Set(), races: [] });
      }
      const row = rows.get(id);
      row.numbers.add(rider.number);
      if (rider.team) row.teams.add(rider.team);
      row.races.push({ ...rider, race: race.name, raceId: race.id, mixed: race.mixed, low: rider.laps < LOW_SAMPLE_LAPS });
    }
  }
  const list = [...rows.values()].filter((row) => new Set(row.races.map((race) => race.raceId)).size >= minRaces).map((row) => ({
    id: row.id,
    name: row.name,
    cls: row.cls,
    numbers: [...row.numbers],
    teams: [...row.teams],
    raceCount: new Set(row.races.map((race) => race.raceId)).size,
    laps: row.races.reduce((sum, race) => sum + race.laps, 0),
    raw: {
      pace: weighted(row.races, 'pace', lapWeight),
      best: weighted(row.races, 'bestRel', lapWeight),
      sigma: weighted(row.races, 'sigma', lapWeight),
      warmup: weighted(row.races, 'warmup', lapWeight),
    },
    tyre: weighted(row.races, 'tyre', lapWeight),
    wetRaw: weighted(row.races, 'wetRel', (race) => race.wetLaps),
    lowSample: row.races.some((race) => race.low),
    mixed: row.races.some((race) => race.mixed),
    races: row.races,
  }));
  const scaled = Object.fromEntries(SCOUT_AXES.map((axis) => [axis, scaleAxis(list.map((row) => row.raw[axis]))]));
  const wet = scaleAxis(list.map((row) => row.wetRaw));
  list.forEach((row, index) => {
    row.axes = Object.fromEntries(SCOUT_AXES.map((axis) => [axis, scaled[axis][index]]));
    const present = SCOUT_AXES.map((axis) => row.axes[axis]).filter((value) => value !== null);
    row.score = present.length ? mean(present) : null;
    row.wet = wet[index];
    row.crescendo = row.tyre !== null && row.tyre < 0 ? Math.min(1, -row.tyre / CRESCENDO_FULL_MS) : 0;
  });
  list.sort((a, b) => (b.score ?? -1) - (a.score ?? -1) || a.name.localeCompare(b.name));
  return list;
}
