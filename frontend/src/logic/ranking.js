// Standings order. A race is ordered by the timing's positions; practice, qualifying and
// warm-up by best lap, where an aberrant lap (a timing glitch) never counts, so it
// cannot give a false pole. The gaps of those sessions are best-lap differences.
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

// [{bike, pos, catPos, bestMs, gap}] in standings order.
export function rankBikes(view) {
  const { race, bikes } = view.snapshot;
  const bests = bestsOf(view);
  const rows = bikes.map((bike, index) => ({ bike, index, bestMs: bests.get(bike.number) ?? null }));
  const kind = sessionKind(race);
  if (kind === 'timed') {
    rows.sort((a, b) => (a.bestMs ?? Infinity) - (b.bestMs ?? Infinity) || position(a.bike) - position(b.bike) || a.index - b.index);
  } else {
    rows.sort((a, b) => position(a.bike) - position(b.bike) || a.index - b.index);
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
