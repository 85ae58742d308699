// How many laps a bike runs on one stint, the one figure the race plan's projection, the
// tower's stint gauge and the strategy widgets read. In this order: the target the user
// set for that bike by hand (the next-stop widget, 1 to 60 laps); the tank capacity
// divided by the bike's measured consumption (litres per lap, manual corrections
// included); else the mean length of the bike's completed full stints; else the global
// lap target of the settings. Each caller hands over what it knows of the bike: the
// gauge its consumption, the race plan its history.
//
// A completed full stint is a racing stint that ended with a stop and did not start at
// a red-flag restart: the lap-0 stint, the stint still running and the stints a red
// flag cut are not representative of a full tank.

// A target is at least one lap: a gauge divides by it, and a plan of zero-lap stints
// would never reach the flag.
export const MIN_LAP_TARGET = 1;

const positive = (value) => typeof value === 'number' && Number.isFinite(value) && value > 0;
const ofBike = (value, bike) => (typeof value === 'function' ? value(bike) : value);

export function completedStints(history) {
  const stints = history?.stints ?? [];
  return stints.filter((stint, i) => !stint.lap0 && stint.ends === 'stop' && stints[i - 1]?.ends !== 'red');
}

export const MANUAL_TARGET_RANGE = Object.freeze({ min: 1, max: 60 });

// A target typed by hand: a whole number of laps within the range, else none.
export function manualTarget(value) {
  return Number.isInteger(value) && value >= MANUAL_TARGET_RANGE.min && value <= MANUAL_TARGET_RANGE.max ? value : null;
}

// context: {manual (laps), tankCapacity (L), fuelTarget (laps), consumption, history}; consumption (the
// bike's litres per lap, null: none measured) and history (its stints and stops,
// logic/stints.js) are values or functions of the bike giving them.
// A whole number of laps: the tank's is rounded down (a tank never lasts a lap more
// than it holds), the stints' mean and the setting to the nearest lap.
export function lapTarget(bike, { manual = null, tankCapacity = null, fuelTarget = null, consumption = null, history = null } = {}) {
  const typed = manualTarget(ofBike(manual, bike));
  if (typed !== null) return typed;
  const perLap = ofBike(consumption, bike);
  if (positive(perLap) && positive(tankCapacity)) {
    // The small allowance keeps 24 L at 24/33 L a lap at 33 laps despite the rounding of the division.
    return Math.max(MIN_LAP_TARGET, Math.floor(tankCapacity / perLap + 1e-9));
  }
  const done = completedStints(ofBike(history, bike));
  if (done.length) return Math.max(MIN_LAP_TARGET, Math.round(done.reduce((sum, stint) => sum + stint.laps, 0) / done.length));
  return positive(fuelTarget) ? Math.max(MIN_LAP_TARGET, Math.round(fuelTarget)) : MIN_LAP_TARGET;
}
