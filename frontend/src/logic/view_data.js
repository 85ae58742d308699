// What the analysis views read of one bike, shared by their data models: its record,
// its laps, its riders. Riders are told apart by the bike and the rider index of the
// lap records (di, counted from 1 into drivers), never by name: names can be empty or
// repeat.
import { bikeEntries, bikeHistoryOf } from './derived.js';

export function bikeOf(view, number) {
  return view.snapshot.bikes.find((bike) => bike.number === number) ?? null;
}

// The bike's entry of the session: with stacked sessions, that of the latest one (the
// lap in progress, the last crossing, the rider on the bike).
export function entryOf(view, number) {
  return bikeEntries(view, number).at(-1) ?? null;
}

// {bike, entry, entries, history} of a bike of the session, or null: history holds its
// laps of every session (logic/derived.js bikeHistoryOf).
export function bikeData(view, number) {
  const bike = bikeOf(view, number);
  const entries = bikeEntries(view, number);
  if (!bike || !entries.length) return null;
  return { bike, entry: entries[entries.length - 1], entries, history: bikeHistoryOf(view, number) };
}

// Where a lap stands on the views' lap axis: its number, after the laps of the sessions
// before its own when sessions are stacked. item: the lap, stint or stop it belongs to.
export function lapAxis(item, lap = item.lap) {
  return lap + (item.offset ?? 0);
}

// The bike's class as the category lists write it ("EWC"), '' without one.
export function categoryCode(bike) {
  return String(bike?.cat ?? '').trim().toUpperCase();
}

// The rider's name (drivers[di − 1]), '' when the bike does not name him.
export function riderName(bike, di) {
  const drivers = Array.isArray(bike?.drivers) ? bike.drivers : [];
  return Number.isInteger(di) && di >= 1 && di <= drivers.length ? String(drivers[di - 1] ?? '') : '';
}

// The family name, in capitals: names come as "FAMILY Given", the family name written
// in capitals (several words possibly); a name without that shape is taken whole.
export function familyName(name) {
  const words = String(name ?? '').trim().split(/\s+/).filter(Boolean);
  const capitals = [];
  for (const word of words) {
    if (!/\p{L}/u.test(word) || word !== word.toUpperCase()) break;
    capitals.push(word);
  }
  return (capitals.length ? capitals : words).join(' ').toUpperCase();
}

// The laps of a history that have a lap record (not the created pit-in laps), from lap 1.
export function recordedLaps(history) {
  return history.laps.filter((lap) => lap.row >= 0 && lap.lap >= 1);
}

// A positive number of the passing columns, else null: a 0 or null is "no value".
export function valueAt(column, row) {
  const value = column?.[row];
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null;
}

// Seconds to whole milliseconds, so sums and formats never drift (135.548 s stays 135548 ms).
export function toMs(seconds) {
  return Math.round(seconds * 1000);
}
