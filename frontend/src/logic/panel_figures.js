// The figures of the intervals, pace and fuel panels for the reference bike (fuel: each
// selected bike). Gaps read the tower's rule (logic/gaps.js): in a race the bike behind
// at its own last crossing against the other's crossing of the same lap, in seconds
// under a lap whatever both bikes' laps behind the leader, in laps beyond; in practice
// and qualifying the difference of best laps.
import { mean } from './clean_laps.js';
import { bikeAnalysisOf, bikeEntries, bikeHistoryOf } from './derived.js';
import { fuelOf } from './fuel_table.js';
import { fuelRemaining } from './fuel.js';
import { formatBestGap, formatGap, gapBetween } from './gaps.js';
import { rankBikes, sessionKind } from './ranking.js';
import { lapsSinceStop, lastRecord } from './tower.js';

const entryOf = (view, number) => bikeEntries(view, number).at(-1) ?? null;

function gapText(view, kind, ahead, behind) {
  if (!ahead || !behind) return '';
  if (kind === 'timed') {
    return ahead.bestMs !== null && behind.bestMs !== null ? formatBestGap(behind.bestMs - ahead.bestMs) : '';
  }
  return formatGap(gapBetween(view, entryOf(view, ahead.bike.number), entryOf(view, behind.bike.number)));
}

const label = (ranking) => (ranking ? { number: ranking.bike.number, team: String(ranking.bike.team ?? ''), catPos: ranking.catPos } : null);

// {number, cat, catPos, leader, ahead, behind}: each of the three {bike, gap} (bike null
// when there is none: the reference leads its class, or is last of it); null without
// the reference in the session.
export function intervalsOf(view, reference) {
  if (reference === null || reference === undefined) return null;
  const ranked = rankBikes(view);
  const own = ranked.find((ranking) => ranking.bike.number === reference);
  if (!own) return null;
  const cat = String(own.bike.cat ?? '');
  const inClass = ranked.filter((ranking) => String(ranking.bike.cat ?? '') === cat);
  const at = inClass.indexOf(own);
  const kind = sessionKind(view.snapshot.race);
  const leader = at > 0 ? inClass[0] : null;
  const ahead = at > 0 ? inClass[at - 1] : null;
  const behind = inClass[at + 1] ?? null;
  return Object.freeze({
    number: own.bike.number,
    cat,
    catPos: own.catPos,
    leader: { bike: label(leader), gap: gapText(view, kind, leader, own) },
    ahead: { bike: label(ahead), gap: gapText(view, kind, ahead, own) },
    behind: { bike: label(behind), gap: gapText(view, kind, own, behind) },
  });
}

const timed = (lap) => lap.ms !== null && !lap.aberrant && lap.lap >= 1;

// The six pace cells of a bike (ms, or null), and the number of the stint with the best
// filtered mean. The filtered means are the tower's (in and out laps and slow laps left
// out at the threshold); the best stint mean counts stints of 3 timed laps or more.
export function paceFigures(view, number, threshold) {
  const history = bikeHistoryOf(view, number);
  const analysis = bikeAnalysisOf(view, number, threshold);
  if (!history || !analysis) return null;
  const current = history.stints.at(-1) ?? null;
  const stintLaps = current ? history.laps.filter((lap) => lap.stint === current.number && timed(lap)) : [];
  let bestStint = null;
  for (const stint of analysis.stints) {
    const { stats } = stint;
    if (stats.laps < 3 || stats.mean === null) continue;
    if (!bestStint || stats.mean < bestStint.mean) bestStint = { mean: stats.mean, label: stint.label ?? String(stint.number) };
  }
  const ownStats = current ? analysis.stints.find((stint) => stint.number === current.number)?.stats ?? null : null;
  const stintBest = stintLaps.length ? Math.min(...stintLaps.map((lap) => lap.ms)) : null;
  return Object.freeze({
    last5: stintLaps.length ? mean(stintLaps.slice(-5).map((lap) => lap.ms)) : null,
    stintFiltered: ownStats?.mean ?? null,
    bikeFiltered: analysis.stats.mean ?? null,
    stintBest,
    bikeBest: history.bestMs ?? null,
    bestStintMean: bestStint?.mean ?? null,
    bestStintLabel: bestStint?.label ?? '',
  });
}

// The gauge's colour: green above 30 % of the tank, amber above 15 %, red at 15 % and below.
export function fuelLevel(litres, tank) {
  if (!Number.isFinite(litres) || !(tank > 0)) return null;
  // In millionths, so 3.6 L of 24 L is 15 % exactly, not a rounding error above it.
  const share = Math.round((litres / tank) * 1e6);
  if (share > 300000) return 'go';
  if (share > 150000) return 'warn';
  return 'danger';
}

// One row per selected bike the session holds: litres left, laps still possible, L/lap,
// the gauge's share and colour; figures null while the bike has no consumption.
export function fuelRows(view, numbers, tank) {
  const rows = [];
  for (const number of numbers) {
    const history = bikeHistoryOf(view, number);
    if (!history) continue;
    const fuel = fuelOf(view, number, tank);
    const laps = lapsSinceStop(history, lastRecord(history), '');
    const litres = fuelRemaining(fuel, laps, tank);
    const consumption = fuel?.mean ?? null;
    rows.push(Object.freeze({
      number,
      litres,
      lapsLeft: litres !== null && consumption ? Math.floor(litres / consumption) : null,
      consumption,
      share: litres !== null ? Math.max(0, Math.min(1, litres / tank)) : null,
      level: fuelLevel(litres, tank),
    }));
  }
  return rows;
}
