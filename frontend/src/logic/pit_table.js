// The pit stop table: each selected bike's stops with their durations and the stints
// they separate, the count and the mean. "NB" counts every stop; the mean and the
// shortest read only the stops with a duration. The mean is taken of the raw durations
// and rounded once (42.4 s and 43.4 s average 42.9 s, written 43s). The lap-0 exit is
// no stop (logic/stints.js does not make it one).
import { noteOf } from './session_notes.js';
import { bikeData } from './view_data.js';

export function wholeSeconds(seconds) {
  return Number.isFinite(seconds) ? Math.round(seconds) : null;
}

// The first word of the team's name, for the team chips ("#30 Kairo").
export function teamFirstWord(team) {
  return String(team ?? '').trim().split(/\s+/)[0] ?? '';
}

function rowOf(view, data) {
  const { bike, history } = data;
  const stintLaps = new Map(history.stints.map((stint) => [stint.number, stint.laps]));
  const timed = history.stops.map((stop) => wholeSeconds(stop.duration)).filter((value) => value !== null);
  const shortest = timed.length ? Math.min(...timed) : null;
  const durations = history.stops.map((stop) => stop.duration).filter(Number.isFinite);
  const stops = history.stops.map((stop) => {
    const seconds = wholeSeconds(stop.duration);
    return Object.freeze({
      number: stop.number,
      label: stop.label,
      inLap: stop.inLap,
      seconds,
      official: stop.official,
      shortest: seconds !== null && seconds === shortest,
      note: noteOf(view.snapshot, 'stop', bike.number, stop.inLap),
      // The laps of the stints either side, each with its pit-in lap.
      before: Object.freeze({ number: stop.from, laps: stintLaps.get(stop.from) ?? null }),
      after: Object.freeze({ number: stop.to, laps: stintLaps.get(stop.to) ?? null }),
    });
  });
  return Object.freeze({
    number: bike.number,
    team: String(bike.team ?? ''),
    stops: Object.freeze(stops),
    count: stops.length,
    meanSeconds: durations.length ? wholeSeconds(durations.reduce((sum, value) => sum + value, 0) / durations.length) : null,
  });
}

// numbers: the selected bikes in order; hidden: the bikes whose chip is off.
export function pitTable(view, numbers, { hidden = new Set() } = {}) {
  const rows = [];
  for (const number of numbers) {
    if (hidden.has(number)) continue;
    const data = bikeData(view, number);
    if (data) rows.push(rowOf(view, data));
  }
  return Object.freeze({ rows: Object.freeze(rows), columns: Math.max(0, ...rows.map((row) => row.count)) });
}
