// The race report's figures for one bike: the header, the key figures, the laps the two
// lap charts draw, the stints, the positions, the sectors, the riders and every passing.
// It reads the views' own models (clean laps, stints, best sectors, rider distributions),
// so the printed page says what the screen says.
import { cleanLaps, isSlowLap, lapStatistics } from './clean_laps.js';
import { bestSectorsTable, sectorCount } from './best_sectors.js';
import { circuitOf } from './circuits.js';
import { bikeAnalysisOf } from './derived.js';
import { sessionKind } from './ranking.js';
import { riderDistributions } from './rider_compare.js';
import { bikeData, lapAxis, recordedLaps, riderName, valueAt } from './view_data.js';

// The pace chart keeps the laps no slower than the bike's best by this much.
export const PACE_MARGIN = 0.05;

const finite = (value) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null);
const text = (value) => (typeof value === 'string' ? value : value === null || value === undefined ? '' : String(value));

// 'national' for a session of the national series' timing, else 'endurance'.
export function reportKind(snapshot) {
  return snapshot?.source === 'fsbk' || snapshot?.source === 'promosport' ? 'national' : 'endurance';
}

function fieldBestMs(view) {
  let best = null;
  for (const entry of view.entries) {
    const data = bikeData(view, entry.number);
    const ms = data?.history.bestMs ?? null;
    if (ms !== null && (best === null || ms < best)) best = ms;
  }
  return best;
}

// The race log's entries, oldest first: [{t, icon, text}] (texts as they were typed).
export function logEntries(snapshot) {
  const log = Array.isArray(snapshot?.raceLog) ? snapshot.raceLog : [];
  return log.filter((entry) => entry && typeof entry === 'object')
    .map((entry) => ({ t: Number.isFinite(entry.t) ? entry.t : null, icon: text(entry.icon) || '📝', text: text(entry.text) }))
    .sort((a, b) => (a.t ?? -Infinity) - (b.t ?? -Infinity));
}

// view: the race data; number: the report's bike; percent: the slow-lap threshold.
// Gives null when the session has no such bike.
export function raceReport(view, number, { percent }) {
  const data = bikeData(view, number);
  if (!data) return null;
  const { bike, history } = data;
  const { snapshot } = view;
  const cols = snapshot.cols;
  const race = snapshot.race ?? {};
  const analysis = bikeAnalysisOf(view, number, percent);
  const drivers = Array.isArray(bike.drivers) ? bike.drivers : [];
  const riderOf = (di) => (Number.isInteger(di) ? riderName(bike, di) : '');

  const recorded = recordedLaps(history);
  // Glitches (aberrant laps) set no best and stretch no axis.
  const timed = recorded.filter((lap) => lap.ms !== null && !lap.aberrant);
  const bestMs = history.bestMs;
  const slowest = timed.reduce((max, lap) => Math.max(max, lap.ms), 0) || null;
  const pitLaps = history.stops.map((stop) => stop.outLap ?? stop.inLap).filter(Number.isInteger);
  const laps = timed.map((lap) => ({ lap: lapAxis(lap), ms: lap.ms, di: lap.di, pit: lap.pitIn || lap.inLap || lap.outLap }));
  const paceLimit = bestMs === null ? null : bestMs * (1 + PACE_MARGIN);
  const pace = timed.filter((lap) => lap.ms <= paceLimit && !isSlowLap(lap.ms, bestMs, percent))
    .map((lap) => ({ lap: lapAxis(lap), ms: lap.ms, di: lap.di }));

  const cleanByStint = new Map();
  for (const lap of cleanLaps(history, percent)) cleanByStint.set(lap.stint, (cleanByStint.get(lap.stint) ?? 0) + 1);
  const firstLapRace = new Map(recorded.map((lap) => [lap.lap, lap]));
  const stints = history.stints.map((stint, k) => {
    const own = recorded.filter((lap) => lap.stint === stint.number && lap.ms !== null && !lap.aberrant);
    const stats = analysis?.stints[k]?.stats ?? lapStatistics([]);
    const raw = own.length ? own.reduce((sum, lap) => sum + lap.ms, 0) / own.length : null;
    const start = firstLapRace.get(stint.firstLap);
    const startSeconds = start && start.race !== null && start.ms !== null ? Math.max(0, start.race - start.ms / 1000) : null;
    return {
      number: stint.number, label: stint.label, start: startSeconds, laps: stint.laps, clean: cleanByStint.get(stint.number) ?? 0,
      bestMs: own.length ? Math.min(...own.map((lap) => lap.ms)) : null,
      filteredMs: stats.laps ? stats.mean : null, rawMs: raw, sigmaMs: stats.laps >= 2 ? stats.sigma : null,
      di: stint.rider, rider: riderOf(stint.rider), firstLap: stint.firstLap, lastLap: stint.lastLap,
    };
  });

  const sectorTable = bestSectorsTable(view, [number], { value: 'best' });
  const sectors = { count: sectorTable.sectors, values: sectorTable.rows[0]?.values ?? [], theoretical: sectorTable.rows[0]?.theoretical ?? null };

  const riders = riderDistributions(view, [number], { percent }).map((rider) => {
    const stats = lapStatistics(rider.times);
    return { di: rider.di, name: rider.name || riderOf(rider.di), bestMs: rider.times.length ? Math.min(...rider.times) : null,
      meanMs: stats.laps ? stats.mean : null, sigmaMs: stats.laps >= 2 ? stats.sigma : null, laps: stats.laps };
  });

  const count = sectorCount(cols.i4, view.passings);
  const sectorColumns = ['i1', 'i2', 'i3', 'i4'].slice(0, count);
  const passings = recorded.map((lap) => ({
    lap: lapAxis(lap), ms: lap.ms, aberrant: lap.aberrant, sectors: sectorColumns.map((column) => finite(valueAt(cols[column], lap.row))),
    speed: finite(valueAt(cols.i5, lap.row)), race: finite(valueAt(cols.race, lap.row)), pos: finite(valueAt(cols.pos, lap.row)),
    rider: riderOf(lap.di), di: lap.di, pit: lap.pitIn || lap.inLap || lap.outLap,
  }));
  const positions = passings.filter((lap) => lap.pos !== null).map((lap) => ({ lap: lap.lap, pos: lap.pos }));

  return {
    kind: sessionKind(race),
    header: {
      session: text(race.name), event: text(race.event_name), sessionType: text(race.session_type), circuit: text(race.circuit),
      // The drawn circuit's id (logic/circuits.js), or null for one we have no drawing of.
      outline: circuitOf(race),
      team: text(bike.team), cls: text(bike.cat), number: text(bike.number),
      riders: drivers.map((name, k) => text(name) || riderOf(k + 1)),
    },
    figures: {
      pos: finite(bike.pos), catPos: finite(bike.catPos), laps: recorded.length ? Math.max(...recorded.map((lap) => lap.lap)) : 0,
      bestMs, stops: history.stops.length,
    },
    laps, pace, pitLaps, bestMs, slowestMs: slowest, fieldBestMs: fieldBestMs(view),
    stints, sectors, riders, passings, positions, sectorCount: count,
    log: logEntries(snapshot),
  };
}

// The simplified report of a national series' session: the whole field's sectors and pace.
export function fieldReport(view, { percent }) {
  const numbers = view.snapshot.bikes.map((bike) => String(bike.number));
  const sectors = bestSectorsTable(view, numbers, { value: 'best' });
  const pace = numbers.map((number) => {
    const data = bikeData(view, number);
    const stats = bikeAnalysisOf(view, number, percent)?.stats;
    if (!data || !stats) return null;
    return { number, team: text(data.bike.team), laps: recordedLaps(data.history).length, bestMs: data.history.bestMs,
      meanMs: stats.laps ? stats.mean : null, medianMs: stats.laps ? stats.median : null, sigmaMs: stats.laps >= 2 ? stats.sigma : null };
  }).filter(Boolean);
  return { sectors, pace, log: logEntries(view.snapshot), header: { session: text(view.snapshot.race?.name), event: text(view.snapshot.race?.event_name) } };
}
