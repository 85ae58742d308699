// How many laps a bike can run on one tank: the tank capacity divided by the bike's
// measured consumption (litres per lap, manual corrections included), or the global
// lap target of the settings for a bike without a measured consumption. The tower's
// stint gauge, the race plan and the strategy widgets read the same figure.

// A target is at least one lap: a gauge divides by it, and a stint cannot be shorter.
export const MIN_LAP_TARGET = 1;

const positive = (value) => typeof value === 'number' && Number.isFinite(value) && value > 0;

// context: {tankCapacity (L), fuelTarget (laps), consumption}; consumption is the
// bike's litres per lap, or a function of the bike giving it (null: none measured).
// Gives a whole number of laps, rounded down: a tank never lasts a lap more than it holds.
export function lapTarget(bike, { tankCapacity = null, fuelTarget = null, consumption = null } = {}) {
  const perLap = typeof consumption === 'function' ? consumption(bike) : consumption;
  if (positive(perLap) && positive(tankCapacity)) {
    // The small allowance keeps 24 L at 24/33 L a lap at 33 laps despite the rounding of the division.
    return Math.max(MIN_LAP_TARGET, Math.floor(tankCapacity / perLap + 1e-9));
  }
  return positive(fuelTarget) ? Math.max(MIN_LAP_TARGET, Math.round(fuelTarget)) : MIN_LAP_TARGET;
}
