// Best sectors and the theoretical lap (the sum of the best sectors), by bike or by
// rider, with the difference of each to the reference bike. The sectors the pit lane
// distorts never count: the first sector of an out lap and the last sector of an in lap
// (S3 with three sectors). The sectors of the lap in progress count at once; when the
// lap turns out to end in the pits, its last sector leaves the bests with the next
// passing, since the in lap is known only then. A 0 or null sector is no value, and a
// missing best sector leaves the theoretical lap empty.
import { cleanLaps, mean } from './clean_laps.js';
import { memoLast } from './memo.js';
import { sectorsAddUp } from './national_timing.js';
import { bikeData, riderName, toMs, valueAt } from './view_data.js';

export const SECTOR_VALUES = Object.freeze(['best', 'top5', 'all']);

// Four sectors when the session holds any fourth sector time, else three.
export const sectorCount = memoLast((i4, passings) => {
  for (let row = 0; row < passings; row += 1) if (valueAt(i4, row) !== null) return 4;
  return 3;
});

export function sectorValue(times, value) {
  if (!times.length) return null;
  const sorted = [...times].sort((a, b) => a - b);
  // Means in whole milliseconds, as the table writes them.
  if (value === 'top5') return Math.round(mean(sorted.slice(0, 5)));
  if (value === 'all') return Math.round(mean(sorted));
  return sorted[0];
}

// The sector times of a bike that count, per rider: Map di → [[ms…] per sector].
function sectorTimes(view, data, sectors, { percent, exclude, national }) {
  const { cols } = view.snapshot;
  const { history, entry } = data;
  const byRider = new Map();
  const add = (di, s, ms) => {
    if (!byRider.has(di)) byRider.set(di, Array.from({ length: sectors }, () => []));
    byRider.get(di)[s].push(ms);
  };
  for (const lap of cleanLaps(history, percent, { exclude })) {
    if (lap.row < 0 || lap.lap < 1) continue;
    const times = [];
    for (let s = 0; s < sectors; s += 1) {
      const value = valueAt(cols[`i${s + 1}`], lap.row);
      times.push(value === null ? null : toMs(value));
    }
    // A national series' lap keeps its sectors only when they add up to its time.
    if (national && !sectorsAddUp(times, lap.ms)) continue;
    // The timing's own marks count too: a pit exit on the record (a stop, or a drive
    // through the pit lane) puts pit-lane time in its S1, a pit entry alone in its last
    // sector, even where no stop was counted (after the flag, for one).
    const exited = Boolean(cols.pout[lap.row] || cols.poutf[lap.row]);
    const entered = !exited && Boolean(cols.pin[lap.row] || cols.pinf[lap.row]);
    const pitOut = lap.outLap || exited;
    const pitIn = lap.inLap || entered;
    times.forEach((ms, s) => {
      if (ms === null || (s === 0 && pitOut) || (s === sectors - 1 && pitIn)) return;
      add(lap.di, s, ms);
    });
  }
  // The lap in progress: its sectors so far, but not the first out of the pits.
  const partial = view.partials?.[entry.key];
  const last = history.laps[history.laps.length - 1];
  if (partial && (!last || partial.lap > last.lap)) {
    const lastRow = last?.row ?? -1;
    const outOfPits = Boolean(partial.pin || partial.pout || partial.poutf)
      || (lastRow >= 0 && Boolean(cols.pin[lastRow] || cols.pinf[lastRow]) && !cols.pout[lastRow]);
    const di = Number.isInteger(partial.di) ? partial.di : last?.di ?? null;
    for (let s = 0; s < sectors - 1; s += 1) {
      const value = valueAt([partial[`i${s + 1}`]], 0);
      if (value !== null && !(s === 0 && outOfPits)) add(di, s, toMs(value));
    }
  }
  return byRider;
}

function rowOf(number, bike, lists, value, di = null) {
  const values = lists.map((times) => sectorValue(times, value));
  const theoretical = values.includes(null) ? null : values.reduce((sum, ms) => sum + ms, 0);
  return { number, team: String(bike.team ?? ''), di, name: di === null ? '' : riderName(bike, di), values, theoretical };
}

function merged(byRider, sectors) {
  const lists = Array.from({ length: sectors }, () => []);
  for (const perSector of byRider.values()) perSector.forEach((times, s) => lists[s].push(...times));
  return lists;
}

// options: {percent, exclude, value, group ('bike' | 'rider'), reference, national}.
// Gives {sectors, rows, reference, best}: rows in the order of the selection, the
// reference bike's row (by bike; null without one), and each column's best among the
// rows shown (the theoretical lap last). Each row holds values (ms or null per
// sector), theoretical, and with a reference the differences `gaps` (ms, negative:
// faster than the reference).
export function bestSectorsTable(view, numbers, options) {
  const sectors = sectorCount(view.snapshot.cols.i4, view.passings);
  const value = SECTOR_VALUES.includes(options.value) ? options.value : 'best';
  const rows = [];
  const bikeRow = (number) => {
    const data = bikeData(view, number);
    if (!data) return null;
    return { data, byRider: sectorTimes(view, data, sectors, options) };
  };
  for (const number of numbers) {
    const found = bikeRow(number);
    if (!found) continue;
    if (options.group === 'rider') {
      for (const di of [...found.byRider.keys()].filter((key) => key !== null).sort((a, b) => a - b)) {
        rows.push(rowOf(number, found.data.bike, found.byRider.get(di), value, di));
      }
    } else {
      rows.push(rowOf(number, found.data.bike, merged(found.byRider, sectors), value));
    }
  }
  let reference = null;
  if (options.reference) {
    const found = bikeRow(options.reference);
    if (found) reference = rowOf(options.reference, found.data.bike, merged(found.byRider, sectors), value);
  }
  const columns = (row) => [...row.values, row.theoretical];
  const shown = reference && !rows.some((row) => row.number === reference.number && row.di === null) ? [reference, ...rows] : rows;
  const best = columns(shown[0] ?? { values: new Array(sectors).fill(null), theoretical: null }).map((_, c) => {
    const present = shown.map((row) => columns(row)[c]).filter((ms) => ms !== null);
    return present.length ? Math.min(...present) : null;
  });
  const withGaps = (row) => ({
    ...row,
    isReference: reference !== null && row.number === reference.number && row.di === null,
    gaps: reference ? columns(row).map((ms, c) => (ms === null || columns(reference)[c] === null ? null : ms - columns(reference)[c])) : null,
  });
  return { sectors, rows: shown.map(withGaps), reference, best };
}
