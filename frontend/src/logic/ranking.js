// Standings order. A race is ordered by the timing's positions, and the bikes without
// one (a CSV table gives none) by laps, then the earlier crossing of the last one;
// practice, qualifying and warm-up by best lap, where an aberrant lap (a timing glitch)
// never counts, so it cannot give a false pole. The gaps of those sessions are best-lap
// differences.
import { historyOf } from './derived.js';

const TIMED = /qualif|superpole|practice|\bfp\d*\b|free|warm|essai|libre|test|\bq\d\b/;
const RACE = /race|course|sprint|\bmanche\b/;

// 'race' or 'timed', from the session's type as the timing names it, else its name.
export function sessionKind(race) {
  for (const text of [race?.session_type, race?.name]) {
    const word = typeof text === 'string' ? text.toLowerCase() : '';
    if (TIMED.test(word)) return 'timed';
    if (RACE.test(word)) return 'race';
  }
  return 'race';
}

// Each bike's best lap over its entries (one per stacked session), in one pass.
function bestsOf(view) {
  const bests = new Map();
  for (const entry of view.entries) {
    const ms = historyOf(view, entry).bestMs;
    if (ms === null) continue;
    const held = bests.get(entry.number);
    if (held === undefined || ms < held) bests.set(entry.number, ms);
  }
  return bests;
}

const position = (bike) => (Number.isFinite(bike.pos) && bike.pos > 0 ? bike.pos : Infinity);

// Each bike's laps and the race time of its last one, from its lap records (its latest
// session's when sessions are stacked).
function progressOf(view) {
  const progress = new Map();
  const { race } = view.snapshot.cols;
  for (const entry of view.entries) {
    const at = entry.rows.length ? race[entry.rows[entry.rows.length - 1]] : null;
    progress.set(entry.number, { laps: entry.laps.at(-1) ?? 0, at: Number.isFinite(at) ? at : Infinity });
  }
  return progress;
}

function byRaceOrder(progress) {
  const none = { laps: 0, at: Infinity };
  return (a, b) => {
    const first = position(a.bike);
    const second = position(b.bike);
    if (first !== Infinity || second !== Infinity) return first - second || a.index - b.index;
    const mine = progress.get(a.bike.number) ?? none;
    const theirs = progress.get(b.bike.number) ?? none;
    return theirs.laps - mine.laps || mine.at - theirs.at || a.index - b.index;
  };
}

// [{bike, pos, catPos, bestMs, gap}] in standings order.
export function rankBikes(view) {
  const { race, bikes } = view.snapshot;
  const bests = bestsOf(view);
  const rows = bikes.map((bike, index) => ({ bike, index, bestMs: bests.get(bike.number) ?? null }));
  const kind = sessionKind(race);
  if (kind === 'timed') {
    rows.sort((a, b) => (a.bestMs ?? Infinity) - (b.bestMs ?? Infinity) || position(a.bike) - position(b.bike) || a.index - b.index);
  } else {
    rows.sort(byRaceOrder(progressOf(view)));
  }
  const leader = rows[0]?.bestMs ?? null;
  const inCategory = new Map();
  return rows.map(({ bike, bestMs }, i) => {
    const catPos = (inCategory.get(bike.cat) ?? 0) + 1;
    inCategory.set(bike.cat, catPos);
    let gap;
    if (kind === 'race') gap = typeof bike.gapFirst === 'string' ? bike.gapFirst : '';
    else if (bestMs === null) gap = '';
    else gap = i === 0 ? '-' : `+${((bestMs - leader) / 1000).toFixed(3)}`;
    return Object.freeze({ bike, pos: i + 1, catPos, bestMs, gap });
  });
}
