// The Safety-Car scenario: if the Safety Car came out now, should our bike pit?
//
// Under the Safety Car the field laps F = 1 + slowdown times slower, so a stop costs
// L ÷ F of the field's time instead of L: the gain of stopping then is L − L ÷ F (a 65 s
// stop at 40 % costs 46.4 s, a gain of 18.6 s). When the Safety Car lasts strictly
// longer than the stop, the bike is back on track before the field is released: the
// stop is free, and that is what the scenarios count. L is the stop duration of the
// undercut form, the rival's its own (the same unless the form says otherwise).
//
// Three scenarios against the rival, each the time won (+) or lost (−) against it over
// the stops both must make, and who is ahead on track at the restart, where the train
// behind the Safety Car has closed the gaps: only the order counts there.
//   mine   we pit under the Safety Car, the rival stays out (and stops later, under green)
//   both   both pit under the Safety Car
//   rival  the rival pits under the Safety Car, we stay out (and stop later, under green)
export const SC_MINUTES = Object.freeze({ min: 2, max: 90, fallback: 15 });
export const SC_SLOWDOWN = Object.freeze({ min: 10, max: 80, fallback: 40 });

// A value typed in one of the two fields: clamped to its range; empty or unreadable
// gives the field's default.
export function readScInput(value, range) {
  const text = typeof value === 'number' ? String(value) : String(value ?? '').trim().replace(',', '.');
  const number = text === '' ? Number.NaN : Number(text);
  if (!Number.isFinite(number)) return range.fallback;
  return Math.min(range.max, Math.max(range.min, number));
}

// pitLoss, rivalPitLoss: seconds under green; minutes: the Safety Car's length; slowdown:
// per cent; gap: seconds, positive when the rival is ahead (null: unknown).
export function safetyCarScenario({ pitLoss, rivalPitLoss = pitLoss, minutes, slowdown, gap = null }) {
  if (![pitLoss, rivalPitLoss, minutes, slowdown].every(Number.isFinite)) return null;
  const factor = 1 + slowdown / 100;
  const underSc = pitLoss / factor;
  const rivalUnderSc = rivalPitLoss / factor;
  const scSeconds = minutes * 60;
  const free = scSeconds > pitLoss;
  const rivalFree = scSeconds > rivalPitLoss;
  const ours = free ? 0 : underSc;
  const theirs = rivalFree ? 0 : rivalUnderSc;
  const known = Number.isFinite(gap);
  // Who leads at the restart from the time we are behind the rival then (s).
  const ahead = (behind) => (!known ? null : behind < 0 ? 'mine' : 'rival');
  return {
    factor,
    underSc,
    gain: pitLoss - underSc,
    free,
    rivalFree,
    scSeconds,
    scenarios: [
      { id: 'mine', delta: rivalPitLoss - ours, ahead: ahead(gap + ours) },
      { id: 'both', delta: theirs - ours, ahead: ahead(gap + ours - theirs) },
      { id: 'rival', delta: theirs - pitLoss, ahead: ahead(gap - theirs) },
    ],
  };
}

// How long a bike can still run before it must stop: laps left in its tank, and whether
// a stop under the Safety Car is needed (it would run dry behind it) or only possible.
// lapsLeft: its lap target less the laps of its stint; scLaps: the laps the Safety Car
// lasts at the bike's pace slowed down.
export function fuelWindow(lapsLeft, scLaps) {
  if (!Number.isFinite(lapsLeft)) return null;
  const left = Math.max(0, Math.round(lapsLeft));
  return { lapsLeft: left, needed: Number.isFinite(scLaps) ? left <= scLaps : left <= 1 };
}
