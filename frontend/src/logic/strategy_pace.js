// What the strategy tools read of a bike's pace and of two bikes' places on track:
// the recent pace, the pace on fresh tyres, the laps in its stint and the time gap
// between two bikes from their line crossings. Pure; the undercut calculator, the
// Safety-Car scenario and the end-of-race projection share them.
import { cleanLaps, isSlowLap } from './clean_laps.js';
import { bikeHistoryOf } from './derived.js';
import { crossingTime, lastCrossing } from './gaps.js';
import { lapsSinceStop, lastRecord } from './tower.js';
import { entryOf } from './view_data.js';

// The recent pace: the mean of the bike's last RECENT_LAPS clean laps.
export const RECENT_LAPS = 5;
// Fresh tyres: the first FRESH_LAPS clean laps of each stint.
export const FRESH_LAPS = 3;

function meanMs(laps) {
  if (!laps.length) return null;
  return laps.reduce((sum, lap) => sum + lap.ms, 0) / laps.length;
}

// Whether a lap is clean (logic/clean_laps.js cleanLaps: timed, not aberrant, neither
// the in nor the out lap of a stop, not slow), read lap by lap from the end.
function clean(lap, bestMs, percent) {
  return lap.ms !== null && !lap.aberrant && !lap.inLap && !lap.outLap && !isSlowLap(lap.ms, bestMs, percent);
}

// Mean of the last `count` clean laps of the bike (of its running stint when it holds
// enough of them), in ms; null without clean laps. Read back from the last lap, so it
// costs the laps it takes, not the race so far.
export function recentPaceMs(view, number, percent, count = RECENT_LAPS) {
  const history = bikeHistoryOf(view, number);
  if (!history) return null;
  const stint = history.stints.at(-1)?.number ?? null;
  const enough = Math.min(count, 3);
  const own = [];
  const any = [];
  for (let k = history.laps.length - 1; k >= 0 && any.length < count; k -= 1) {
    const lap = history.laps[k];
    if (!clean(lap, history.bestMs, percent)) continue;
    any.push(lap.ms);
    if (lap.stint === stint) own.push(lap.ms);
  }
  const times = own.length >= enough ? own : any;
  return times.length ? times.reduce((sum, ms) => sum + ms, 0) / times.length : null;
}

// The pace on fresh tyres: the mean of the first FRESH_LAPS clean laps of each racing
// stint that had that many (the running one too), in ms; null without one.
export function freshPaceMs(view, number, percent) {
  const history = bikeHistoryOf(view, number);
  if (!history) return null;
  const byStint = new Map();
  for (const lap of cleanLaps(history, percent)) {
    if (!byStint.has(lap.stint)) byStint.set(lap.stint, []);
    const list = byStint.get(lap.stint);
    if (list.length < FRESH_LAPS) list.push(lap);
  }
  const starts = history.stints.filter((stint) => !stint.lap0).map((stint) => byStint.get(stint.number) ?? []).filter((list) => list.length === FRESH_LAPS);
  return starts.length ? starts.reduce((sum, list) => sum + meanMs(list), 0) / starts.length : null;
}

// Laps of the running stint since the bike's last stop (the tower's stint gauge).
export function stintLapsOf(view, number) {
  const history = bikeHistoryOf(view, number);
  if (!history) return null;
  return lapsSinceStop(history, lastRecord(history), '');
}

// The race time a bike crossed the line at the end of `lap`; a lap the timing left out
// (the pit-in lap of a stop) is read from the lap before or after it, a typical lap away.
function crossingNear(view, entry, lap) {
  const exact = crossingTime(view, entry, lap);
  if (exact !== null) return exact;
  const history = bikeHistoryOf(view, entry.number);
  const typical = history?.typicalMs ? history.typicalMs / 1000 : null;
  if (typical === null) return null;
  const before = crossingTime(view, entry, lap - 1);
  if (before !== null) return before + typical;
  const after = crossingTime(view, entry, lap + 1);
  return after === null ? null : after - typical;
}

// The time gap between two bikes on track, in seconds, positive when `other` is ahead
// of `number`: the bike behind at its last crossing of the line against the bike ahead's
// crossing of the same lap, so a bike a lap or more ahead is that much time ahead (never
// "+1 Lp."). null when their crossings do not tell.
export function trackGap(view, number, other) {
  const mine = entryOf(view, number);
  const theirs = entryOf(view, other);
  if (!mine || !theirs) return null;
  const own = lastCrossing(view, mine);
  const rival = lastCrossing(view, theirs);
  if (!own || !rival) return null;
  const otherAhead = rival.lap > own.lap || (rival.lap === own.lap && rival.time <= own.time);
  const behind = otherAhead ? own : rival;
  const aheadEntry = otherAhead ? theirs : mine;
  const at = crossingNear(view, aheadEntry, behind.lap);
  if (at === null) return null;
  const seconds = behind.time - at;
  return otherAhead ? seconds : -seconds;
}
