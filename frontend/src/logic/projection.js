// The end-of-race projection from the current paces: the laps each bike will have at the
// flag, the finishing order, and the catch-ups the paces predict before the flag.
//
// A bike's pace p is the mean of its last PROJECTION_LAPS clean laps. From its last
// crossing of the line it runs on at that pace: the flag falls R seconds from now (the
// race clock's remaining time), and the bike takes it at its first crossing after that,
// so it will have its laps plus ⌈(R + time since its last crossing) ÷ p⌉ laps. Where it
// stands within its lap counts: a bike that crossed a minute ago is a minute nearer.
//
// Order: by laps at the flag, most first; bikes with as many laps by when they will
// cross the line at the end of them, which for two bikes on one lap is the gap g between
// them less the pace difference d over the laps they run (g − d × laps). A bike that has
// stopped (no sign of life for six minutes) keeps its laps and ranks behind the running
// bikes with as many; a bike without clean laps keeps its laps and goes last.
//
// Catch-ups: for a bike C behind a bike A by g seconds with a pace advantage
// d = p(A) − p(C) > 0, C reaches A after g ÷ d laps; it does before the flag when that
// is at most the laps C still runs (R ÷ p(C)).
import { isSilent, raceFinished } from './race_end.js';
import { bikeEntries } from './derived.js';
import { lastCrossing } from './gaps.js';
import { rankBikes } from './ranking.js';
import { recentPaceMs, trackGap } from './strategy_pace.js';

export const PROJECTION_LAPS = 10;
export const CATCH_PAIRS = 10;

// options: {remaining (s), now (race time, s), percent (slow-lap threshold), watched (the
// bikes whose catch-ups to show, with the bike ahead of each; the first CATCH_PAIRS of the
// standings without any)}. Gives {error: 'clock'} when there is no remaining time or the
// race is over; else {rows, catches}.
export function projectFinish(view, { remaining, now = null, percent = 10, watched = [] } = {}) {
  if (!Number.isFinite(remaining) || remaining <= 0 || raceFinished(view)) return { error: 'clock' };
  const standings = rankBikes(view);
  const rows = standings.map((standing, index) => {
    const { bike } = standing;
    const entry = bikeEntries(view, bike.number).at(-1) ?? null;
    const crossing = entry ? lastCrossing(view, entry) : null;
    const laps = crossing?.lap ?? (Number.isInteger(bike.totalLaps) ? bike.totalLaps : 0);
    const pace = entry ? recentPaceMs(view, bike.number, percent, PROJECTION_LAPS) : null;
    const stopped = entry ? isSilent(view, entry, now) : false;
    let lapsAtFlag = laps;
    let finishAt = crossing?.time ?? null;
    if (pace !== null && !stopped && crossing) {
      const since = Number.isFinite(now) ? Math.max(0, now - crossing.time) : 0;
      const more = Math.ceil((remaining + since) / (pace / 1000));
      lapsAtFlag = laps + more;
      finishAt = crossing.time + more * (pace / 1000);
    }
    return {
      number: bike.number, team: String(bike.team ?? ''), pos: standing.pos, index, laps, pace, stopped,
      lapsAtFlag, finishAt, left: pace !== null && !stopped ? remaining / (pace / 1000) : 0,
    };
  });
  const rank = (row) => (row.pace === null ? 2 : row.stopped ? 1 : 0);
  const ordered = rows.slice().sort((a, b) => (rank(a) === 2) - (rank(b) === 2)
    || b.lapsAtFlag - a.lapsAtFlag
    || rank(a) - rank(b)
    || (a.finishAt ?? Infinity) - (b.finishAt ?? Infinity)
    || a.index - b.index);
  const projected = ordered.map((row, i) => Object.freeze({ ...row, projectedPos: i + 1, change: row.pos - (i + 1) }));
  return { rows: projected, catches: catchUps(view, rows, watched) };
}

function catchUps(view, rows, watched) {
  const byNumber = new Map(rows.map((row) => [row.number, row]));
  const chosen = watched.filter((number) => byNumber.has(number));
  const behind = chosen.length ? chosen.map((number) => byNumber.get(number)) : rows.slice(1, CATCH_PAIRS + 1);
  const pairs = [];
  for (const chaser of behind) {
    const target = rows[chaser.index - 1];
    if (!target) continue;
    const gap = trackGap(view, chaser.number, target.number);
    const advantage = target.pace !== null && chaser.pace !== null ? (target.pace - chaser.pace) / 1000 : null;
    let lapsNeeded = null;
    if (gap !== null && gap > 0 && advantage !== null && advantage > 0) lapsNeeded = gap / advantage;
    const catches = lapsNeeded !== null && !chaser.stopped && lapsNeeded <= chaser.left;
    pairs.push(Object.freeze({ chaser: chaser.number, target: target.number, gap, advantage, lapsNeeded, lapsLeft: chaser.left, catches }));
  }
  return pairs;
}
