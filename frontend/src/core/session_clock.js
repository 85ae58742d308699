// The session's own clock, in seconds of race time: what "now" means for everything
// that measures time inside a session (a bike silent for 6 minutes, sectors shown for
// 20 s, seat time still running). A running source drives it: live timing with its
// interpolated race time, the replay with its playback position. With no source running
// (a loaded file, a finished session, the demonstration before it plays) the clock
// stands at the last passing. Never the wall clock: a recorded race would look decades old.
import { formatClock } from '../logic/lap_time.js';
import { latestPassingOf } from '../logic/race_data.js';
import { createStore } from './store.js';

// {kind: 'live'|'replay', now: () => seconds, clocks, epochNow} while a source drives the
// clock, else null.
const driver = createStore('sessionClock', null);

// `now()` gives the race time in seconds; `clocks()`, when the source has them, the
// header's clocks as it interpolates them ({elapsed, remaining} in seconds, remaining
// null when unknown); `epochNow()`, when the source has it, the feed's wall clock in
// epoch milliseconds (live timing: ours corrected by the server's estimated offset).
// Returns the function that stops driving; a newer driver replaces an older one, whose
// release then does nothing.
export function driveSessionClock(kind, now, clocks = null, epochNow = null) {
  if (kind !== 'live' && kind !== 'replay') throw new Error(`unknown clock source: ${kind}`);
  const entry = Object.freeze({ kind, now, clocks, epochNow });
  driver.set(entry);
  return () => {
    if (driver.get() === entry) driver.set(null);
  };
}

// 'live', 'replay' or null.
export function sessionClockKind() {
  return driver.get()?.kind ?? null;
}

// The race time of the latest passing of the session, or null without one.
export function lastPassingTime(snapshot) {
  // The race state's snapshots carry it; any other is read through.
  const known = snapshot && typeof snapshot === 'object' ? latestPassingOf(snapshot) : undefined;
  if (known !== undefined) return known;
  const times = snapshot?.cols?.race;
  if (!times) return null;
  let latest = null;
  for (let index = 0; index < times.length; index += 1) {
    const value = times[index];
    if (typeof value === 'number' && Number.isFinite(value) && (latest === null || value > latest)) latest = value;
  }
  return latest;
}

// Seconds of race time now: the driving source's time, else the last passing's.
export function sessionNow(snapshot) {
  const current = driver.get();
  if (current) {
    const value = Number(current.now());
    if (Number.isFinite(value)) return value;
  }
  return lastPassingTime(snapshot);
}

// The wall clock to compare the feed's timestamps (a bike's `lastEpochMs`) with: the
// driving source's estimate of the timing's clock, else this computer's.
export function sessionEpochNow() {
  const value = Number(driver.get()?.epochNow?.());
  return Number.isFinite(value) ? value : Date.now();
}

// listener(kind) when a source starts or stops driving the clock.
export function onSessionClockChange(listener) {
  return driver.subscribe((entry) => listener(entry?.kind ?? null));
}

// The header's "Écoulé" and "Restant" ("HH:MM:SS"): the driving source's interpolated
// clocks while it gives them, else what the session's header holds (a loaded file keeps
// its stored clocks). Missing values are null.
export function sessionClocks(snapshot) {
  const race = snapshot?.race ?? {};
  const stored = {
    elapsed: typeof race.elapsed === 'string' ? race.elapsed : null,
    remaining: typeof race.remaining === 'string' ? race.remaining : null,
  };
  const given = driver.get()?.clocks?.();
  if (!given) return stored;
  return {
    elapsed: Number.isFinite(given.elapsed) ? formatClock(given.elapsed * 1000) : stored.elapsed,
    remaining: Number.isFinite(given.remaining) ? formatClock(given.remaining * 1000) : stored.remaining,
  };
}
