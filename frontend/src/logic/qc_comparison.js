// The qualifying-versus-race comparison: team by team (or rider by rider), the top speed
// and the best sectors reached in qualifying against those reached in the race. A large
// top-speed gap in favour of qualifying can reveal an engine set up for qualifying.
// Pure; the Comparatif Q/C workspace (scouting/) draws it.
//
// A qualifying and a race of one event are paired (the event loaded last when several
// have both); without such a pair there is nothing to compare. The laps of an entity
// that count: timed, not aberrant, neither an in nor an out lap, a straight-line speed
// of at least `speedFloor` % of the entity's top speed in that session kind, a time
// within `timeCeiling` % of its best lap there, and, with `excludeTow`, not run in
// another bike's slipstream: crossing the line at most `towWindow` seconds after another
// bike of the same session (stacked sessions are told apart; a lap is never compared
// with another session's crossings). Gaps read "positive when faster in qualifying":
// V-max gap = qualifying − race (km/h), sector gap = race − qualifying (s).
import { historyOf } from './derived.js';
import { PIT_SECTORS } from './lap_flags.js';
import { eventOf, riderKey, sessionsOfRole, viewOf } from './session_stack.js';

export const MEASURES = Object.freeze(['best', 'top3', 'top5', 'all', 'median']);
export const SPEED_FLOORS = Object.freeze([80, 85, 90]);
export const TIME_CEILINGS = Object.freeze([105, 107, 110, 120]);
export const TOW_WINDOWS = Object.freeze([0.5, 1, 1.5, 2]);
export const DEFAULT_OPTIONS = Object.freeze({
  category: '', measure: 'top3', grouping: 'team', speedFloor: 90, timeCeiling: 107, towWindow: 1, excludeTow: false,
  suspectsOnly: false, teams: null,
});
// V-max gap severities, km/h: below ORANGE normal, from RED large.
export const ORANGE_KMH = 3;
export const RED_KMH = 6;

export function severity(gap) {
  if (gap === null || !Number.isFinite(gap)) return null;
  if (gap >= RED_KMH) return 'red';
  if (gap >= ORANGE_KMH) return 'orange';
  return 'green';
}

// The pair compared: {qualifying: [entries], race: entry, event} or null, and the
// counts of qualifying and race sessions in the stack.
export function comparisonPair(stack) {
  const qualifying = sessionsOfRole(stack, 'qualifying');
  const races = sessionsOfRole(stack, 'race');
  const counts = { qualifying: qualifying.length, race: races.length };
  for (const race of races.slice().reverse()) {
    const event = eventOf(race.document);
    const matching = qualifying.filter((entry) => eventOf(entry.document) === event);
    if (matching.length) return { pair: { event, label: String(race.document.race?.event_name ?? ''), race, qualifying: matching }, counts };
  }
  return { pair: null, counts };
}

// The line crossings of one session, per stacked session, sorted: Map(ses -> [race times]).
function crossingsOf(view) {
  const { race, ses } = view.snapshot.cols;
  const bySession = new Map();
  for (let row = 0; row < race.length; row += 1) {
    const t = race[row];
    if (typeof t !== 'number' || !Number.isFinite(t)) continue;
    const key = ses ? String(ses[row] ?? '') : '';
    if (!bySession.has(key)) bySession.set(key, []);
    bySession.get(key).push(t);
  }
  for (const list of bySession.values()) list.sort((a, b) => a - b);
  return bySession;
}

// True when another bike crossed the line in the window before this crossing.
function towed(crossings, t, window) {
  let low = 0;
  let high = crossings.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (crossings[middle] < t) low = middle + 1;
    else high = middle;
  }
  // crossings[low] is this crossing (or a tie); look at the ones before.
  const before = crossings[low - 1];
  return before !== undefined && t - before > 0 && t - before <= window;
}

// The usable laps of a session: [{key, name, number, team, cls, speed, ms, sectors, towed}].
function sessionLaps(entry, grouping, towWindow) {
  const view = viewOf(entry.document);
  if (!view) return [];
  const { cols } = view.snapshot;
  const bikes = new Map(view.snapshot.bikes.map((bike) => [bike.number, bike]));
  const crossings = crossingsOf(view);
  const laps = [];
  for (const item of view.entries) {
    const bike = bikes.get(item.number);
    const history = historyOf(view, item);
    const own = crossings.get(item.session ?? '') ?? crossings.get('') ?? [];
    for (const lap of history.laps) {
      if (lap.ms === null || lap.aberrant || lap.inLap || lap.outLap) continue;
      const speed = cols.i5?.[lap.row];
      const name = typeof bike?.drivers?.[(lap.di ?? 0) - 1] === 'string' ? bike.drivers[lap.di - 1].trim() : '';
      const key = grouping === 'rider' ? (riderKey(name) ? `r:${riderKey(name)}` : null) : `b:${item.number}`;
      if (key === null) continue;
      const pit = (view.flags[lap.row] & PIT_SECTORS) !== 0;
      laps.push({
        key,
        label: grouping === 'rider' ? name : `#${item.number}`,
        number: item.number,
        team: typeof bike?.team === 'string' ? bike.team : '',
        cls: String(bike?.cat ?? '').toUpperCase(),
        speed: typeof speed === 'number' && Number.isFinite(speed) && speed > 0 ? speed : null,
        ms: lap.ms,
        sectors: pit ? [null, null, null, null] : ['i1', 'i2', 'i3', 'i4'].map((column) => {
          const value = cols[column]?.[lap.row];
          return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null;
        }),
        towed: lap.race !== null && towed(own, lap.race, towWindow),
      });
    }
  }
  return laps;
}

function aggregate(speeds, measure) {
  if (!speeds.length) return null;
  const sorted = speeds.slice().sort((a, b) => b - a);
  const meanOf = (list) => list.reduce((sum, value) => sum + value, 0) / list.length;
  switch (measure) {
    case 'best': return sorted[0];
    case 'top3': return meanOf(sorted.slice(0, 3));
    case 'top5': return meanOf(sorted.slice(0, 5));
    case 'all': return meanOf(sorted);
    default: return sorted[sorted.length >> 1];
  }
}

// The laps of one entity that pass the filters, and what they give.
function entityFigures(laps, options) {
  const top = laps.reduce((best, lap) => (lap.speed !== null && lap.speed > best ? lap.speed : best), 0);
  const bestMs = laps.reduce((best, lap) => Math.min(best, lap.ms), Infinity);
  const kept = laps.filter((lap) => (lap.speed === null || lap.speed * 100 >= top * options.speedFloor)
    && lap.ms * 100 <= bestMs * options.timeCeiling && !(options.excludeTow && lap.towed));
  const speeds = kept.map((lap) => lap.speed).filter((speed) => speed !== null);
  const sectors = [0, 1, 2, 3].map((index) => {
    const values = kept.map((lap) => lap.sectors[index]).filter((value) => value !== null);
    return values.length ? Math.min(...values) : null;
  });
  return { speed: aggregate(speeds, options.measure), sectors, laps: kept.length, towed: laps.filter((lap) => lap.towed).length };
}

function byEntity(laps) {
  const groups = new Map();
  for (const lap of laps) {
    if (!groups.has(lap.key)) groups.set(lap.key, { key: lap.key, label: lap.label, number: lap.number, team: lap.team, cls: lap.cls, laps: [] });
    groups.get(lap.key).laps.push(lap);
  }
  return groups;
}

// The comparison rows of a pair: [{key, label, number, team, cls, qualifying, race, gap,
// severity, sectorGaps, ...}], sorted by the V-max gap, largest first; plus the sector
// count (3 or 4) and the teams present (for the team chips).
export function comparisonTable(pair, options = {}) {
  const settings = { ...DEFAULT_OPTIONS, ...options };
  if (!pair) return { rows: [], sectors: 0, teams: [] };
  const qualifyingLaps = pair.qualifying.flatMap((entry) => sessionLaps(entry, settings.grouping, settings.towWindow));
  const raceLaps = sessionLaps(pair.race, settings.grouping, settings.towWindow);
  const q = byEntity(qualifyingLaps);
  const r = byEntity(raceLaps);
  const teams = new Map();
  const rows = [];
  let sectors = 3;
  for (const [key, entity] of q) {
    const race = r.get(key);
    if (!race) continue;
    teams.set(entity.number, entity.team);
    if (settings.category && entity.cls !== settings.category) continue;
    if (Array.isArray(settings.teams) && !settings.teams.includes(entity.number)) continue;
    const qualifying = entityFigures(entity.laps, settings);
    const racing = entityFigures(race.laps, settings);
    const gap = qualifying.speed !== null && racing.speed !== null ? qualifying.speed - racing.speed : null;
    const sectorGaps = qualifying.sectors.map((value, index) => (value !== null && racing.sectors[index] !== null ? racing.sectors[index] - value : null));
    if (sectorGaps[3] !== null) sectors = 4;
    rows.push({
      key, label: entity.label, number: entity.number, team: entity.team, cls: entity.cls,
      qualifying, race: racing, gap, severity: severity(gap), sectorGaps,
    });
  }
  const shown = settings.suspectsOnly ? rows.filter((row) => row.severity === 'red') : rows;
  shown.sort((a, b) => (b.gap ?? -Infinity) - (a.gap ?? -Infinity) || String(a.label).localeCompare(String(b.label)));
  return { rows: shown, sectors, teams: [...teams].map(([number, team]) => ({ number, team })) };
}
