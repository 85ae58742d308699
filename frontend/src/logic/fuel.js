// Fuel figures of a bike, from its stints: a full tank is assumed at every stop, so a
// stint's consumption is the tank over its laps (the untimed pit-in lap included).
//
// A stint counts only when it is a full tank's worth: it ended with a stop, it is not
// the lap-0 passing, and it is at least KEEP_SHARE of the bike's reference full stint.
// The stint still running (or ended by the flag) never counts, whatever its length: its
// tank is not empty, and counting it would overstate consumption all race long. A red
// flag cuts a stint without a refuelling, so the parts either side of it are one tank.
// A corrected stint counts with the corrected value, whatever the rules say.
//
// Mean per rider = the mean of his kept stints; the bike's mean = the mean of its riders'
// means (a rider without a kept stint is left out); laps per tank = tank ÷ that mean.
import { mean } from './clean_laps.js';
import { stintLabel } from './stints.js';

export const KEEP_SHARE = 0.8;
// The reference full stint: this share of the bike's complete stints are no longer.
export const REFERENCE_PERCENTILE = 0.9;

// Nearest rank: the smallest value with at least `share` of the values at or below it.
function percentile(values, share) {
  if (!values.length) return null;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.ceil(share * sorted.length) - 1)];
}

// The tanks of a history: the lap-0 stint alone, then the stints with their red-flag
// continuations merged. [{numbers, firstLap, laps, rider, lap0, complete}]
export function fuelStints(history) {
  const tanks = [];
  for (const stint of history.stints) {
    const previous = tanks[tanks.length - 1];
    if (previous && !previous.lap0 && previous.ends === 'red') {
      previous.numbers.push(stint.number);
      previous.laps += stint.laps;
      previous.ends = stint.ends;
      continue;
    }
    tanks.push({ numbers: [stint.number], firstLap: stint.firstLap, laps: stint.laps, rider: stint.rider, lap0: stint.lap0, ends: stint.ends });
  }
  return tanks.map(({ ends, ...tank }) => ({ ...tank, complete: !tank.lap0 && ends === 'stop' }));
}

// history: logic/stints.js; tank in litres; corrections: Map first lap → L/lap.
export function bikeFuel(history, { tank, corrections = new Map() }) {
  const tanks = fuelStints(history);
  const reference = percentile(tanks.filter((item) => item.complete).map((item) => item.laps), REFERENCE_PERCENTILE);
  const stints = tanks.map((item) => {
    const computed = item.laps > 0 ? tank / item.laps : null;
    const corrected = item.lap0 ? null : corrections.get(item.firstLap) ?? null;
    let reason = null;
    if (item.lap0) reason = 'lap0';
    else if (!item.complete) reason = 'running';
    else if (reference !== null && item.laps < KEEP_SHARE * reference) reason = 'short';
    return Object.freeze({
      number: item.numbers[0],
      numbers: Object.freeze(item.numbers),
      label: item.numbers.map((number) => stintLabel(number)).join('+'),
      rider: item.rider,
      firstLap: item.firstLap,
      laps: item.laps,
      lap0: item.lap0,
      computed,
      corrected,
      value: corrected ?? computed,
      kept: corrected !== null || reason === null,
      reason: corrected !== null ? null : reason,
    });
  });
  const byRider = new Map();
  for (const stint of stints) {
    if (!stint.kept) continue;
    if (!byRider.has(stint.rider)) byRider.set(stint.rider, []);
    byRider.get(stint.rider).push(stint.value);
  }
  const riders = new Map([...byRider].map(([di, values]) => [di, mean(values)]));
  const bikeMean = mean([...riders.values()]);
  return Object.freeze({
    stints: Object.freeze(stints),
    riders,
    reference,
    kept: stints.filter((stint) => stint.kept).length,
    total: stints.length,
    mean: bikeMean,
    lapsPerTank: bikeMean ? tank / bikeMean : null,
  });
}

// Litres left in the tank after `laps` of the current stint, never below 0; null when
// the bike has no consumption yet.
export function fuelRemaining(fuel, laps, tank) {
  if (!fuel?.mean || !Number.isFinite(laps)) return null;
  return Math.max(0, tank - Math.max(0, laps) * fuel.mean);
}

// Two decimals of L/lap, as the table and the panels write them (24 L over 33 laps: 0.73).
export function consumptionText(value) {
  return Number.isFinite(value) ? value.toFixed(2) : '\u2014';
}
