// The undercut calculator: does pitting before a rival, to profit from fresh tyres while
// it stays out on worn ones, bring us out ahead of it once it has stopped too?
//
//   G   the gap to the rival now (s, positive when it is ahead), carried to our stop by
//       the two bikes' recent paces over the laps before it
//   T   what fresh tyres gain: per lap, the rival's recent pace on its worn tyres less our
//       pace on fresh ones (the first clean laps of our stints), over the laps the rival
//       stays out after our stop (until its stint reaches its lap target), at least one
//       and at most GAIN_LAPS: the edge of fresh tyres fades
//   P   our stop (the stop duration of the form), P_rival the rival's (the same unless
//       the form says otherwise)
//   M = T − G − (P − P_rival)
// Both bikes stop: counting our stop alone (M = T − (P + G)) would call every undercut
// unfavourable, since no tyre gains a whole pit stop. M above the band is favourable,
// below it unfavourable, within it (edges included) marginal.
import { bikeLapTarget } from './fuel_table.js';
import { freshPaceMs, recentPaceMs, stintLapsOf, trackGap } from './strategy_pace.js';
import { lastCrossing } from './gaps.js';
import { entryOf } from './view_data.js';

export const PIT_TIME = Object.freeze({ min: 20, max: 300, step: 5, fallback: 65 });
export const STOP_IN_LAPS = Object.freeze([0, 1, 2, 3, 5, 8]);
export const MARGINAL_BAND_S = 2;
export const GAIN_LAPS = 5;

// A stop duration typed in the form: a number in seconds (a decimal comma read as a
// point), clamped to the field's range; an empty or unreadable entry is the usual 65 s.
export function readPitTime(value, fallback = PIT_TIME.fallback) {
  const text = typeof value === 'number' ? String(value) : String(value ?? '').trim().replace(',', '.');
  const number = text === '' ? Number.NaN : Number(text);
  if (!Number.isFinite(number)) return fallback;
  return Math.min(PIT_TIME.max, Math.max(PIT_TIME.min, number));
}

// {margin, verdict: 'go' | 'bad' | 'warn'} or null when a figure is not a number.
export function undercutVerdict({ gap, gain, pitTime, rivalPitTime = pitTime, band = MARGINAL_BAND_S }) {
  if (![gap, gain, pitTime, rivalPitTime, band].every(Number.isFinite)) return null;
  const margin = gain - gap - (pitTime - rivalPitTime);
  const verdict = margin > band ? 'go' : margin < -band ? 'bad' : 'warn';
  return { margin, verdict };
}

// The move on a lap axis: our laps before our stop, our stop, the rival's laps out on
// worn tyres while we run on fresh ones, its stop. Lap numbers are ours.
function timeline(lap, stopIn, laps) {
  const segments = [];
  for (let k = 1; k <= stopIn; k += 1) segments.push({ kind: 'my', lap: lap + k });
  segments.push({ kind: 'pit', who: 'mine', lap: lap + stopIn + 1 });
  for (let k = 1; k <= laps; k += 1) segments.push({ kind: 'rival', lap: lap + stopIn + 1 + k });
  segments.push({ kind: 'pit', who: 'rival', lap: lap + stopIn + 1 + laps + 1 });
  return segments;
}

// The whole result for our bike `mine` and the rival `rival`. options: {stopIn (laps
// before our stop), pitTime, rivalPitTime (s; null: as ours), percent (the slow-lap
// threshold of clean laps), tank (L), fallbackLaps (the stint target)}.
// Gives {error: 'missing' | 'same' | 'gap' | 'pace'} when there is no verdict to give.
export function undercut(view, mine, rival, { stopIn = 0, pitTime = PIT_TIME.fallback, rivalPitTime = null, percent = 10, tank = 24, fallbackLaps = 28 } = {}) {
  if (!mine || !rival) return { error: 'missing' };
  if (mine === rival) return { error: 'same' };
  if (!entryOf(view, mine) || !entryOf(view, rival)) return { error: 'missing' };
  const gap = trackGap(view, mine, rival);
  if (gap === null) return { error: 'gap' };
  const myNow = recentPaceMs(view, mine, percent);
  const rivalNow = recentPaceMs(view, rival, percent);
  const myFresh = freshPaceMs(view, mine, percent);
  if (myNow === null || rivalNow === null || myFresh === null) return { error: 'pace' };
  const before = Math.max(0, Math.round(stopIn));
  const projectedGap = gap + before * (myNow - rivalNow) / 1000;
  const rivalLeft = Math.max(0, bikeLapTarget(view, rival, { tank, fallbackLaps }) - (stintLapsOf(view, rival) ?? 0));
  const laps = Math.min(GAIN_LAPS, Math.max(1, rivalLeft - before));
  const gainPerLap = (rivalNow - myFresh) / 1000;
  const gain = laps * gainPerLap;
  const rivalStop = rivalPitTime === null ? pitTime : rivalPitTime;
  const { margin, verdict } = undercutVerdict({ gap: projectedGap, gain, pitTime, rivalPitTime: rivalStop });
  const lap = lastCrossing(view, entryOf(view, mine))?.lap ?? 0;
  return {
    gap, projectedGap, gainPerLap, laps, gain, pitTime, rivalPitTime: rivalStop, margin, verdict, rivalLeft,
    paces: { mine: myNow, rival: rivalNow, fresh: myFresh },
    timeline: timeline(lap, before, laps),
  };
}
