// The end of a race as every view reads it: whether the session is finished, when the
// flag fell, which bikes finished, and which have gone silent on track. One definition,
// so the tower's "✕", the rider recap's "finishers only" and "EN PISTE", the race plan's
// projection, the consistency view and the reports agree.
import { bikeEntries } from './derived.js';
import { memoGrowing } from './memo.js';
import { clockSeconds, chequeredAt, flagPeriods, raceFlagState } from './track_flags.js';

// A bike with no sign of life for longer than this is out of the race (the tower's ✕).
export const SILENT_AFTER_S = 360;

function finite(value) {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

export function raceFinished(view) {
  const { snapshot } = view;
  return raceFlagState(snapshot.race) === 'chequered' || chequeredAt(snapshot.flagHistory) !== null;
}

// The latest race time among an entry's rows from `from` on, or null.
function latestFrom(race, rows, from) {
  let latest = null;
  for (let k = from; k < rows.length; k += 1) {
    const value = finite(race[rows[k]]);
    if (value !== null && (latest === null || value > latest)) latest = value;
  }
  return latest;
}

// The race time of a bike's latest crossing, or null. An entry is replaced whenever its
// rows change; one that only added laps is read from its new rows on (the flags column
// tells the session's entries apart).
const crossingMemo = memoGrowing(
  (entry, flags, race) => ({ latest: latestFrom(race, entry.rows, 0) }),
  (previous, entry, flags, race) => {
    const added = latestFrom(race, entry.rows, entry.stable);
    return added !== null && (previous.latest === null || added > previous.latest) ? { latest: added } : previous;
  },
);
export function lastCrossing(view, entry) {
  if (!entry) return null;
  return crossingMemo(entry, view.flags, view.snapshot.cols.race).latest;
}

// When the flag fell, in seconds of race time: the saved flag history's moment, else the
// leader's crossing of the leader's lap; null while the race runs.
// Every bike's silence reads it: worked out once per state of the data.
const finishTimes = new WeakMap();
export function finishTime(view) {
  if (!finishTimes.has(view)) finishTimes.set(view, findFinishTime(view));
  return finishTimes.get(view);
}

function findFinishTime(view) {
  if (!raceFinished(view)) return null;
  const { snapshot } = view;
  const flagged = chequeredAt(snapshot.flagHistory);
  if (flagged !== null) return flagged;
  const leader = [...snapshot.bikes].sort((a, b) => (finite(a.pos) ?? Infinity) - (finite(b.pos) ?? Infinity))[0];
  const entry = leader ? bikeEntries(view, leader.number).at(-1) ?? null : null;
  if (!entry) return null;
  const lap = Number.isInteger(snapshot.race.leaderLap) ? snapshot.race.leaderLap : entry.laps[entry.laps.length - 1];
  const row = entry.rows[entry.laps.indexOf(lap)];
  return row === undefined ? lastCrossing(view, entry) : finite(snapshot.cols.race[row]);
}

// The race time of the session's latest passing, once per state of the data.
const latestPassings = new WeakMap();
function latestPassing(view) {
  if (!latestPassings.has(view)) {
    const { race } = view.snapshot.cols;
    let latest = null;
    for (let row = 0; row < view.passings; row += 1) {
      const value = finite(race[row]);
      if (value !== null && (latest === null || value > latest)) latest = value;
    }
    latestPassings.set(view, latest);
  }
  return latestPassings.get(view);
}

// The red periods of the session, [{from, to}] in seconds of race time (to null while it
// lasts): the flag history's; a red flag that the header shows and no history explains
// runs from the last passing.
export function redPeriods(view) {
  const { snapshot } = view;
  const periods = flagPeriods(snapshot.flagHistory, 'red');
  if (raceFlagState(snapshot.race) === 'red' && !(periods.length && periods.at(-1).to === null)) {
    const from = latestPassing(view);
    if (from !== null) periods.push({ from, to: null });
  }
  return periods;
}

// Seconds of silence between a bike's last sign (`last`) and `at`, the red periods left
// out: nobody runs under a red flag, and the restart begins the count again where it
// stood.
export function silenceSeconds(last, at, periods = []) {
  let silence = at - last;
  for (const { from, to } of periods) {
    const overlap = Math.min(at, to ?? at) - Math.max(last, from);
    if (overlap > 0) silence -= overlap;
  }
  return silence;
}

// The race time of a bike's last sign of life: its latest line crossing, or a later
// timing line of its lap in progress (a sector line, the pit loops a replay shows).
export function lastSign(view, entry) {
  const last = lastCrossing(view, entry);
  const partial = entry ? view.partials?.[entry.key] : null;
  const crossed = partial && !(entry.laps.length && partial.lap <= entry.laps[entry.laps.length - 1]) ? finite(partial.race) : null;
  if (crossed === null) return last;
  return last === null ? crossed : Math.max(last, crossed);
}

// How long a bike has been silent at `now` (seconds of race time, the session clock):
// since its last sign, the red periods left out, the clock frozen at the flag once the
// race is finished. null when it gave none or the clock is unknown.
export function silentFor(view, entry, now) {
  const last = lastSign(view, entry);
  if (last === null || now === null || !Number.isFinite(now)) return null;
  const end = finishTime(view);
  return silenceSeconds(last, end !== null ? Math.min(now, end) : now, redPeriods(view));
}

// Silent for more than SILENT_AFTER_S (compared in whole milliseconds: 6:00 is not
// silent, 6:00.001 is).
export function isSilentFor(seconds) {
  return seconds !== null && Math.round(seconds * 1000) > SILENT_AFTER_S * 1000;
}

export function isSilent(view, entry, now) {
  return isSilentFor(silentFor(view, entry, now));
}

// A bike finished when it crossed the line after the flag fell. While the race runs no
// bike has finished.
export function bikeFinished(view, entry) {
  const end = finishTime(view);
  if (end === null) return false;
  const last = lastCrossing(view, entry);
  return last !== null && last >= end - 0.0005;
}

// The remaining race time in seconds as the header gives it, or null.
export function remainingSeconds(view) {
  return clockSeconds(view.snapshot.race?.remaining);
}

// "Motos ayant fini seulement": after the flag, the bikes that finished; while the race
// runs, the bikes still in it (not silent), since none has finished yet.
export function isFinisher(view, entry, now) {
  return raceFinished(view) ? bikeFinished(view, entry) : !isSilent(view, entry, now);
}
