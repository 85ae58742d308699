// The fuel view's table and the fuel figures the other features read for one bike (the
// tower's gauge, the fuel panel, the widgets): one row per rider of each selected bike
// with his stints' consumptions, then the bike's row with its mean.
import { bikeFuel } from './fuel.js';
import { lapTarget } from './lap_target.js';
import { correctionsOf, noteOf } from './session_notes.js';
import { bikeData, riderName } from './view_data.js';

// The fuel figures of a bike of the session, its corrections included; null for a bike
// the session does not hold.
// The tower reads every bike's figures at every poll: they are worked out again only
// when the bike's history, the typed corrections or the tank changed.
const fuelMemo = new WeakMap();
export function fuelOf(view, number, tank) {
  const data = bikeData(view, number);
  if (!data) return null;
  const notes = view.snapshot.fuelNotes;
  const hit = fuelMemo.get(data.history);
  if (hit && hit.notes === notes && hit.tank === tank && hit.number === number) return hit.fuel;
  const fuel = bikeFuel(data.history, { tank, corrections: correctionsOf(view.snapshot, number) });
  fuelMemo.set(data.history, { notes, tank, number, fuel });
  return fuel;
}

// The lap target of a bike (logic/lap_target.js) with its consumption read from its
// fuel figures, manual corrections included: tank ÷ mean consumption, else its completed
// stints, else the setting.
export function bikeLapTarget(view, number, { tank, fallbackLaps, manual = null }) {
  const data = bikeData(view, number);
  return lapTarget(number, {
    manual, tankCapacity: tank, fuelTarget: fallbackLaps, history: data?.history ?? null, consumption: data ? fuelOf(view, number, tank).mean : null,
  });
}

export function fuelTable(view, numbers, { tank }) {
  const bikes = [];
  let columns = 0;
  for (const number of numbers) {
    const data = bikeData(view, number);
    if (!data) continue;
    const fuel = bikeFuel(data.history, { tank, corrections: correctionsOf(view.snapshot, number) });
    columns = Math.max(columns, data.history.stints.length);
    const riders = [...new Set(fuel.stints.map((stint) => stint.rider))].sort((a, b) => (a ?? Infinity) - (b ?? Infinity));
    const rows = riders.map((di) => Object.freeze({
      di,
      name: riderName(data.bike, di),
      mean: fuel.riders.get(di) ?? null,
      cells: new Map(fuel.stints.filter((stint) => stint.rider === di).map((stint) => [stint.number, Object.freeze({
        ...stint, note: noteOf(view.snapshot, 'stint', number, stint.firstLap),
      })])),
    }));
    bikes.push(Object.freeze({ number, team: String(data.bike.team ?? ''), fuel, rows: Object.freeze(rows) }));
  }
  return Object.freeze({ bikes: Object.freeze(bikes), columns });
}
