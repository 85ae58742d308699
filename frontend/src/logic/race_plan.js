// The race plan: each bike's stints as blocks along the lap axis, its stops, and the
// stops still to come up to the flag. Lap k covers (k − 1, k] on the axis, so a stint
// runs from its first lap − 1 to its last lap (its untimed pit-in lap included) and the
// next block starts where it ends; the lap-0 block covers (−1, 0], one lap wide.
import { bikeAnalysisOf } from './derived.js';
import { lapTarget } from './lap_target.js';
import { isSilent, lastCrossing, raceFinished, remainingSeconds } from './race_end.js';
import { bikeData, familyName, lapAxis, recordedLaps, riderName } from './view_data.js';

export const PALETTE_SIZE = 13;
// Never more projected stops than this (a 24-hour race has about 25 stints).
const MAX_PROJECTED = 200;

// The data palette slot of a stint: R1 --data-1 … R13 --data-13, then R14 --data-1 again.
export function stintColourSlot(stintNumber) {
  return ((((stintNumber - 1) % PALETTE_SIZE) + PALETTE_SIZE) % PALETTE_SIZE) + 1;
}

// Line-to-line seconds of each stint: a lap counts from the previous crossing, so the
// out lap carries the pit-in lap and the stop. Each session's clock starts at 0.
// Once per history: a poll changes the histories of the bikes it brought laps for.
const secondsOf = new WeakMap();
function stintSeconds(history, cols) {
  if (secondsOf.has(history)) return secondsOf.get(history);
  const seconds = new Map();
  let previous = 0;
  let session;
  for (const lap of recordedLaps(history)) {
    const race = cols.race[lap.row];
    if (typeof race !== 'number' || !Number.isFinite(race)) continue;
    if (lap.session !== session) previous = 0;
    session = lap.session;
    seconds.set(lap.stint, (seconds.get(lap.stint) ?? 0) + Math.max(0, race - previous));
    previous = race;
  }
  secondsOf.set(history, seconds);
  return seconds;
}

// The stops still to come: from the running stint's start every lapTarget laps while
// that stays short of the lap the bike will be on when the flag falls (the remaining
// time over its typical lap). A finished race, a bike out of it or an unknown pace
// projects nothing.
function projection(view, data, { now, stintSetting, manualTargets = {} }) {
  const { bike, entry, history } = data;
  const remaining = remainingSeconds(view);
  const current = history.stints[history.stints.length - 1];
  const paceMs = history.typicalMs;
  if (!current || raceFinished(view) || remaining === null || !(paceMs > 0) || isSilent(view, entry, now)) return null;
  const last = lastCrossing(view, entry);
  const sinceLast = last !== null && Number.isFinite(now) ? Math.max(0, now - last) : 0;
  const lastLap = lapAxis(current, current.lastLap);
  const finishLap = lastLap + Math.ceil(((remaining + sinceLast) * 1000) / paceMs);
  const target = lapTarget(bike, { manual: manualTargets?.[bike.number] ?? null, history, fuelTarget: stintSetting });
  const stops = [];
  let next = (current.lap0 ? lapAxis(current, 0) : lapAxis(current, current.firstLap) - 1) + target;
  if (next <= lastLap) next = lastLap + 1;
  while (next < finishLap && stops.length < MAX_PROJECTED) {
    stops.push(next);
    next += target;
  }
  return { from: lastLap, to: finishLap, stops, target };
}

// A bike's blocks and stops depend on its history alone (and the threshold): kept per
// history, so a poll makes them again only for the bikes it brought laps for.
const blocksOf = new WeakMap();
function blocksAndStops(view, data, percent) {
  const { bike, history } = data;
  // A poll hands every bike's header over again: its riders' names are what counts.
  const riders = JSON.stringify(bike.drivers ?? null);
  const held = blocksOf.get(history);
  if (held && held.percent === percent && held.riders === riders) return held;
  const clean = bikeAnalysisOf(view, bike.number, percent, true);
  const all = bikeAnalysisOf(view, bike.number, percent, false);
  const seconds = stintSeconds(history, view.snapshot.cols);
  const blocks = [];
  history.stints.forEach((stint, i) => {
    const opens = i === 0 || stint.session !== history.stints[i - 1].session;
    const from = opens ? lapAxis(stint, stint.firstLap) - 1 : blocks[i - 1].to;
    blocks.push(Object.freeze({
      stint: stint.number,
      label: stint.label,
      from,
      to: Math.max(from + 1, lapAxis(stint, stint.lastLap)),
      laps: stint.laps,
      lap0: stint.lap0,
      rider: familyName(riderName(bike, stint.rider)),
      riderIndex: stint.rider,
      seconds: seconds.get(stint.number) ?? null,
      cleanMeanMs: clean.stints[i].stats.mean,
      meanMs: all.stints[i].stats.mean,
      slot: stintColourSlot(stint.number),
      ends: stint.ends,
    }));
  });
  const stops = history.stops.map((stop) => Object.freeze({
    x: lapAxis(stop, stop.inLap),
    seconds: Number.isFinite(stop.duration) ? Math.round(stop.duration) : null,
    label: stop.label,
  }));
  const made = { percent, riders, blocks: Object.freeze(blocks), stops: Object.freeze(stops) };
  blocksOf.set(history, made);
  return made;
}

function planOf(view, data, options) {
  const { bike } = data;
  const { blocks, stops } = blocksAndStops(view, data, options.percent);
  return Object.freeze({ number: bike.number, team: String(bike.team ?? ''), cat: bike.cat, blocks, stops, projection: projection(view, data, options) });
}

// numbers: the selected bikes in their order; options: {percent, now, stintSetting}.
// Gives {rows, from, to}: one row per bike of the session, and the lap axis's range.
export function racePlan(view, numbers, options) {
  const rows = [];
  for (const number of numbers) {
    const data = bikeData(view, number);
    if (data) rows.push(planOf(view, data, options));
  }
  let from = 0;
  let to = 1;
  for (const row of rows) {
    for (const block of row.blocks) {
      from = Math.min(from, block.from);
      to = Math.max(to, block.to);
    }
    if (row.projection) to = Math.max(to, row.projection.to);
  }
  return Object.freeze({ rows: Object.freeze(rows), from, to });
}
