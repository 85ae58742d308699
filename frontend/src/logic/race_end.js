// The end of a race as every view reads it: whether the session is finished, when the
// flag fell, which bikes finished, and which have gone silent on track. One definition,
// so the rider recap's "finishers only", the consistency view and the reports agree.
import { clockSeconds, chequeredAt, raceFlagState } from './track_flags.js';

// A bike with no crossing for longer than this is out of the race (the tower's ✕).
export const SILENT_AFTER_S = 360;

function finite(value) {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

export function raceFinished(view) {
  const { snapshot } = view;
  return raceFlagState(snapshot.race) === 'chequered' || chequeredAt(snapshot.flagHistory) !== null;
}

// The race time of a bike's latest crossing, or null.
export function lastCrossing(view, entry) {
  const { race } = view.snapshot.cols;
  let latest = null;
  for (const row of entry?.rows ?? []) {
    const value = finite(race[row]);
    if (value !== null && (latest === null || value > latest)) latest = value;
  }
  return latest;
}

// When the flag fell, in seconds of race time: the saved flag history's moment, else the
// leader's crossing of the leader's lap; null while the race runs.
export function finishTime(view) {
  if (!raceFinished(view)) return null;
  const { snapshot } = view;
  const flagged = chequeredAt(snapshot.flagHistory);
  if (flagged !== null) return flagged;
  const leader = [...snapshot.bikes].sort((a, b) => (finite(a.pos) ?? Infinity) - (finite(b.pos) ?? Infinity))[0];
  const entry = leader ? view.byKey[leader.number] : null;
  if (!entry) return null;
  const lap = Number.isInteger(snapshot.race.leaderLap) ? snapshot.race.leaderLap : entry.laps[entry.laps.length - 1];
  const row = entry.rows[entry.laps.indexOf(lap)];
  return row === undefined ? lastCrossing(view, entry) : finite(snapshot.cols.race[row]);
}

// No crossing for SILENT_AFTER_S at `now` (seconds of race time, the session clock); a
// finished race freezes that clock at the flag.
export function isSilent(view, entry, now) {
  const last = lastCrossing(view, entry);
  if (last === null || now === null || !Number.isFinite(now)) return false;
  const end = finishTime(view);
  const at = end !== null ? Math.min(now, end) : now;
  return at - last > SILENT_AFTER_S;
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
