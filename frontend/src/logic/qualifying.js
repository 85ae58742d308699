// The teams' qualifying times in the championship's format. Pure; the Qualif workspace
// (scouting/) draws it.
//
// The qualifying sessions of one event are merged ("Qualif 1" and "Qualif 2", or the
// sessions of the riders' colour groups); sessions of another event are never mixed in.
// A lap without its rider index takes the rider of its session's colour group (blue the
// team's first rider, then yellow, red, green). Each rider keeps his best lap (timed,
// not aberrant, neither an in nor an out lap); the team's time is the mean of the best
// laps of its two fastest riders, and with a single rider timed that rider's best, so a
// one-rider team still has a time and a rank. A team with fewer riders timed than its
// class requires is incomplete ("⚠"). Ranks are by team time, per class or overall.
import { historyOf } from './derived.js';
import { colourGroupRider } from './session_files.js';
import { eventOf, riderKey, sessionsOfRole, viewOf } from './session_stack.js';

// Riders each class must field in qualifying; another class asks the endurance three.
export const RIDERS_REQUIRED = Object.freeze({ EWC: 3, EXP: 3, SST: 4, PRD: 4 });
export const DEFAULT_RIDERS_REQUIRED = 3;

export function ridersRequired(cls) {
  return RIDERS_REQUIRED[String(cls ?? '').toUpperCase()] ?? DEFAULT_RIDERS_REQUIRED;
}

// The events that have qualifying sessions in the stack: [{event, label, sessions}], the
// event loaded last first.
export function qualifyingEvents(stack) {
  const events = new Map();
  for (const entry of sessionsOfRole(stack, 'qualifying')) {
    const event = eventOf(entry.document);
    if (!events.has(event)) events.set(event, { event, label: String(entry.document.race?.event_name ?? ''), sessions: [] });
    events.get(event).sessions.push(entry);
  }
  return [...events.values()].reverse();
}

// One session's best laps into Map(number -> Map(riderId -> {name, di, ms, session}));
// gives the number of timed laps it could give no rider (no rider index, and no colour
// group recognised in the session's name).
function sessionBests(entry, into, bikes) {
  const view = viewOf(entry.document);
  if (!view) return 0;
  let unassigned = 0;
  const groupRider = colourGroupRider(entry.document.race, entry.name);
  for (const bike of view.snapshot.bikes) if (!bikes.has(bike.number)) bikes.set(bike.number, bike);
  for (const item of view.entries) {
    const history = historyOf(view, item);
    const bike = bikes.get(item.number);
    for (const lap of history.laps) {
      if (lap.ms === null || lap.aberrant || lap.inLap || lap.outLap) continue;
      const di = Number.isInteger(lap.di) && lap.di > 0 ? lap.di : groupRider;
      if (di === null) {
        unassigned += 1;
        continue;
      }
      const name = typeof bike?.drivers?.[di - 1] === 'string' ? bike.drivers[di - 1].trim() : '';
      // Riders of one bike are told apart by their names, or by their place when unnamed.
      const id = riderKey(name) || `#${di}`;
      if (!into.has(item.number)) into.set(item.number, new Map());
      const riders = into.get(item.number);
      const held = riders.get(id);
      if (!held || lap.ms < held.ms) riders.set(id, { name, di, ms: lap.ms, session: entry.name });
    }
  }
  return unassigned;
}

// The teams of one event's qualifying sessions, ranked: {teams: [{number, team, cls,
// riders: [{name, di, ms, session, kept}], timeMs, present, required, incomplete, pos,
// catPos}], unassigned: [{session, laps}]} (the laps no rider could be given).
export function qualifyingTable(sessions) {
  const bests = new Map();
  const bikes = new Map();
  const unassigned = [];
  for (const entry of sessions) {
    const laps = sessionBests(entry, bests, bikes);
    if (laps) unassigned.push({ session: entry.name, laps });
  }
  const teams = [...bikes.values()].map((bike) => {
    const riders = [...(bests.get(bike.number)?.values() ?? [])].sort((a, b) => a.ms - b.ms);
    const kept = riders.slice(0, 2);
    const timeMs = kept.length ? kept.reduce((sum, rider) => sum + rider.ms, 0) / kept.length : null;
    const cls = String(bike.cat ?? '').toUpperCase();
    const required = ridersRequired(cls);
    return {
      number: bike.number,
      team: typeof bike.team === 'string' ? bike.team : '',
      cls,
      riders: riders.map((rider, index) => ({ ...rider, kept: index < 2 })),
      timeMs,
      present: riders.length,
      required,
      incomplete: riders.length < required,
    };
  });
  teams.sort((a, b) => (a.timeMs ?? Infinity) - (b.timeMs ?? Infinity) || String(a.number).localeCompare(String(b.number)));
  const inClass = new Map();
  teams.forEach((team, index) => {
    team.pos = team.timeMs === null ? null : index + 1;
    const next = (inClass.get(team.cls) ?? 0) + (team.timeMs === null ? 0 : 1);
    inClass.set(team.cls, next);
    team.catPos = team.timeMs === null ? null : next;
  });
  return { teams, unassigned };
}
