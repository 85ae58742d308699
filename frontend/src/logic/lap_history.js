// The lap history: one row per lap of the selected bikes that pass the filters, in lap
// order, the last `count` laps of each bike. Pit laps read as the tower writes them: the
// stint's pit-in lap "PIT IN" (its real time, if any, kept for the tooltip) with no
// sectors, the out lap "PIT OUT". A lap missing from the numbering that is a stop's pit-in
// lap comes from logic/stints.js as a created lap; any other missing lap (a timing
// glitch, no stop) is a plain placeholder row without a time and without pit meaning.
//
// Colours follow the live-timing rule: green for the bike's personal best, purple for
// the best of its category. Sectors the pit lane distorts (the first of an out lap, the
// last of an in lap) and aberrant laps never make a best.
import { historyOf } from './derived.js';
import { memoLast } from './memo.js';
import { bikeData, bikeOf, categoryCode, lapAxis, riderName, toMs, valueAt } from './view_data.js';

export const COUNTS = Object.freeze([5, 10, 15, 20]);

// The sector times of a lap, null where it has none.
function sectorsOf(cols, lap, sectors) {
  return Array.from({ length: sectors }, (_, s) => {
    if (lap.row < 0) return null;
    const value = valueAt(cols[`i${s + 1}`], lap.row);
    return value === null ? null : toMs(value);
  });
}

// Whether sector s of a lap may make a best.
function sectorCounts(lap, s, sectors) {
  return !lap.aberrant && !(s === 0 && lap.outLap) && !(s === sectors - 1 && lap.inLap);
}

// Bests of each bike and of each category: {bike: Map number → {lap, sectors}, cat: Map code → {...}}.
const bestsOf = memoLast((view, sectors) => {
  const { cols } = view.snapshot;
  const bike = new Map();
  const cat = new Map();
  const lower = (holder, key, lapMs, sectorMs) => {
    const current = holder.get(key) ?? { lap: null, sectors: Array(sectors).fill(null) };
    if (lapMs !== null && (current.lap === null || lapMs < current.lap)) current.lap = lapMs;
    sectorMs.forEach((ms, s) => {
      if (ms !== null && (current.sectors[s] === null || ms < current.sectors[s])) current.sectors[s] = ms;
    });
    holder.set(key, current);
  };
  for (const entry of view.entries) {
    const record = bikeOf(view, entry.number);
    const code = categoryCode(record);
    for (const lap of historyOf(view, entry).laps) {
      if (lap.row < 0 || lap.lap < 1) continue;
      const lapMs = lap.ms !== null && !lap.aberrant ? lap.ms : null;
      const sectorMs = sectorsOf(cols, lap, sectors).map((ms, s) => (sectorCounts(lap, s, sectors) ? ms : null));
      lower(bike, entry.number, lapMs, sectorMs);
      lower(cat, code, lapMs, sectorMs);
    }
  }
  return { bike, cat };
});

function mark(value, own, category) {
  if (value === null) return null;
  if (category !== null && value <= category) return 'cat';
  return own !== null && value <= own ? 'pb' : null;
}

// filters: {cats: Set of codes, teams: Set of bike numbers, riders: Set of "number:di"};
// none chosen in a group lets everything through. sectors: 3 or 4.
export function lapHistory(view, numbers, { filters = {}, count = 10, sectors = 4 } = {}) {
  const { cols } = view.snapshot;
  const cats = filters.cats ?? new Set();
  const teams = filters.teams ?? new Set();
  const riders = filters.riders ?? new Set();
  const bests = bestsOf(view, sectors);
  const rows = [];
  numbers.forEach((number, order) => {
    const data = bikeData(view, number);
    if (!data) return;
    const { bike, history } = data;
    const code = categoryCode(bike);
    if ((cats.size && !cats.has(code)) || (teams.size && !teams.has(number))) return;
    const own = bests.bike.get(number) ?? { lap: null, sectors: [] };
    const catBest = bests.cat.get(code) ?? { lap: null, sectors: [] };
    const laps = history.laps.filter((lap) => lap.lap >= 1);
    const bikeRows = [];
    laps.forEach((lap, i) => {
      const previous = laps[i - 1];
      // A glitch's missing laps: placeholders of the stint they fall in (stacked sessions
      // number their laps each from 1). Only the last `count` rows show, so a gap gives at
      // most its last `count` placeholders: a file's lap far ahead of the others makes no
      // rows for every lap between.
      const sameSession = previous && previous.session === lap.session;
      for (let missing = Math.max(sameSession ? previous.lap + 1 : lap.lap, lap.lap - count + 1); missing < lap.lap; missing += 1) {
        bikeRows.push({ number, team: String(bike.team ?? ''), di: null, rider: '', stint: lap.stint, lap: missing, axis: lapAxis(lap, missing),
          kind: 'missing', ms: null, realMs: null, sectors: Array(sectors).fill(null), speed: null, marks: { time: null, sectors: [] } });
      }
      // A created pit-in lap is ridden by whoever rode the lap before it.
      const di = lap.row < 0 ? (sameSession ? previous.di : null) : lap.di;
      const times = sectorsOf(cols, lap, sectors);
      const kind = lap.inLap || lap.pitIn ? 'pitIn' : lap.outLap ? 'pitOut' : 'lap';
      bikeRows.push({
        number,
        team: String(bike.team ?? ''),
        di,
        rider: riderName(bike, di),
        stint: lap.stint,
        lap: lap.lap,
        axis: lapAxis(lap),
        kind,
        ms: kind === 'lap' ? lap.ms : null,
        realMs: lap.ms,
        sectors: kind === 'pitIn' ? Array(sectors).fill(null) : times,
        speed: lap.row >= 0 ? valueAt(cols.i5, lap.row) : null,
        marks: {
          time: kind === 'lap' && !lap.aberrant ? mark(lap.ms, own.lap, catBest.lap) : null,
          sectors: kind === 'pitIn' ? [] : times.map((ms, s) => (sectorCounts(lap, s, sectors) ? mark(ms, own.sectors[s] ?? null, catBest.sectors[s] ?? null) : null)),
        },
      });
    });
    const shown = bikeRows.filter((row) => !riders.size || riders.has(`${number}:${row.di}`));
    for (const row of shown.slice(-count)) rows.push({ ...row, order });
  });
  rows.sort((a, b) => a.axis - b.axis || a.order - b.order);
  return Object.freeze(rows.map(({ order, axis, ...row }) => Object.freeze(row)));
}
