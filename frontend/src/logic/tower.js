// What the timing tower shows, computed from the race state: the rows in their order
// and, for each bike, its gaps, status, sectors, records and stint gauge. Pure; the
// tower feature turns it into cells and the page's texts.
//
// Flag states, in the race model's vocabulary (logic/track_flags.js):
//   chequered  finished ("STOP" with "00:00:00" remaining too): no pit badge, pit
//              state or pit window, and the "✕" clock stands at the flag
//   red        stopped: the "✕" clock does not run (logic/race_end.js silentFor leaves
//              the red periods out), and a bike whose pit lap came under the red flag
//              stays in the pits
//   other      racing: the "✕" clock is the session clock
import { formatSigma } from './clean_laps.js';
import { bikeAnalysisOf, bikeEntries, bikeHistoryOf } from './derived.js';
import { towerBikes } from './filters.js';
import { formatBestGap, formatGap, gapBetween, lastCrossing } from './gaps.js';
import { ABERRANT, PIT_SECTORS, UNTIMED } from './lap_flags.js';
import { memoGrowing } from './memo.js';
import { SILENT_AFTER_S, isSilentFor, silentFor } from './race_end.js';
import { rankBikes, sessionKind } from './ranking.js';
import { currentRider } from './riders.js';
import { referenceOf } from './selection.js';
import { pitPhase } from './stints.js';
import { chequeredAt, flagPeriods, raceFlagState } from './track_flags.js';
import { bikeColourToken } from './bike_colours.js';

// A bike silent for longer than this has probably stopped ("✕").
export const SILENCE_LIMIT_S = SILENT_AFTER_S;
// A completed lap's sectors stay this long after the line.
export const SECTOR_HOLD_S = 20;
// The pit window opens this many laps before the lap target.
export const PIT_WINDOW_LAPS = 3;
// A pit entry's chip blinks this long after the entry (session time).
export const PIT_BLINK_S = 20;
export const SECTORS = 4;

// The shipped logos of the makes, by make in capitals; any other make is shown as its
// text, never as a file name built from what the feed or a file says.
export const BRAND_LOGOS = Object.freeze(new Map([
  ['APRILIA', 'brand/aprilia.svg'], ['BMW', 'brand/bmw.svg'], ['DUCATI', 'brand/ducati.svg'], ['HONDA', 'brand/honda.svg'],
  ['KAWASAKI', 'brand/kawasaki.svg'], ['SUZUKI', 'brand/suzuki.svg'], ['YAMAHA', 'brand/yamaha.svg'],
]));

export function brandLogo(make) {
  const key = typeof make === 'string' ? make.trim().toUpperCase() : '';
  return BRAND_LOGOS.get(key) ?? null;
}

const finite = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const toMs = (seconds) => (finite(seconds) !== null && seconds > 0 ? Math.round(seconds * 1000) : null);

// The time the tower's windows run on (sectors kept after the line, a record's flash):
// the session clock, held at the chequered flag or at the start of a red period (at the
// last passing when the flag history does not say when).
export function statusClock(snapshot, now, lastPassing) {
  const state = raceFlagState(snapshot.race);
  let frozen = null;
  if (state === 'chequered') frozen = chequeredAt(snapshot.flagHistory) ?? lastPassing;
  else if (state === 'red') {
    const red = flagPeriods(snapshot.flagHistory, 'red').at(-1);
    frozen = red && red.to === null ? red.from : lastPassing;
  }
  if (frozen === null || frozen === undefined) return now;
  return now === null ? frozen : Math.min(now, frozen);
}

// 'pit', 'stopped', 'outLap', 'track'. "P" comes first: a bike standing in its box for
// long is not a retirement. silence: seconds since the bike's last sign
// (logic/race_end.js silentFor); 6:00 is not ✕, 6:00.001 is.
export function bikeStatus(phase, silence) {
  if (phase === 'in') return 'pit';
  if (isSilentFor(silence)) return 'stopped';
  if (phase === 'outLap') return 'outLap';
  return 'track';
}

// The sectors to show, as [{value, lap, at}] or null per sector: those of the lap in
// progress that the time since the line shows crossed (a partial passing may still
// carry the previous lap's values for sectors not yet crossed), else the completed
// lap's for 20 seconds after the line, else none.
// last: {row, lap, race} of the last record, or null; partial: the lap in progress.
export function visibleSectors(cols, last, partial, clock) {
  const shown = new Array(SECTORS).fill(null);
  const elapsed = last && last.race !== null && clock !== null ? Math.max(0, clock - last.race) : null;
  if (partial && !(last && partial.lap <= last.lap)) {
    let sum = 0;
    let any = false;
    for (let k = 0; k < SECTORS; k += 1) {
      const value = finite(partial[`i${k + 1}`]);
      if (value === null || value <= 0) break;
      sum += value;
      // Without an earlier crossing there is no earlier lap to leave stale values.
      if (last && (elapsed === null || Math.round(sum * 1000) > Math.round(elapsed * 1000))) break;
      shown[k] = { value, lap: partial.lap, at: last && last.race !== null ? last.race + sum : null };
      any = true;
    }
    if (any) return shown;
  }
  if (!last || elapsed === null || Math.round(elapsed * 1000) > SECTOR_HOLD_S * 1000) return shown;
  for (let k = 0; k < SECTORS; k += 1) {
    const value = finite(cols[`i${k + 1}`][last.row]);
    if (value !== null && value > 0) shown[k] = { value, lap: last.lap, at: last.race };
  }
  return shown;
}

// 'clap-p' for the best of the category, 'clap-g' for the bike's own best, else ''.
// `higher` for values where more is better (top speed).
export function recordClass(value, personal, category, higher = false) {
  if (value === null || value === undefined) return '';
  const beats = (best) => best !== null && best !== undefined && (higher ? value >= best : value <= best);
  if (beats(category)) return 'clap-p';
  if (beats(personal)) return 'clap-g';
  return '';
}

// The stint gauge: laps since the last stop against the lap target (at least one).
// The pit window opens PIT_WINDOW_LAPS before the target; "BOX" shows for the lap
// that reaches it.
export function stintGauge(laps, target) {
  const safeTarget = Math.max(1, finite(target) ?? 1);
  const value = Math.max(0, finite(laps) ?? 0);
  const stage = value >= safeTarget - 1 ? 'box' : value >= safeTarget - PIT_WINDOW_LAPS ? 'window' : 'run';
  return {
    laps: value,
    target: safeTarget,
    fill: Math.min(1, value / safeTarget),
    stage,
    windowAt: Math.max(0, (safeTarget - PIT_WINDOW_LAPS) / safeTarget),
  };
}

// When a pit entry's blinking started on the wall clock, so that a chip drawn again
// (a row moved, a redraw) blinks in step with the entry: null once the 20 seconds
// after the entry are over on the session clock.
export function pitBlinkStart(clock, since, wallNow) {
  if (clock === null || since === null || clock - since > PIT_BLINK_S) return null;
  return wallNow - Math.max(0, clock - since) * 1000;
}

// Where an animation started at `start` (wall ms) stands now, in ms of its timeline.
export function animationTime(start, wallNow) {
  return Math.max(0, wallNow - start);
}

// The bike's own bests (ms; km/h for the speed trap), over laps without a flag: untimed,
// aberrant and pit-lane laps never make a record.
function personalBests(entry, flags, cols) {
  const sectors = new Array(SECTORS).fill(null);
  let top = null;
  for (let k = 0; k < entry.rows.length; k += 1) {
    const row = entry.rows[k];
    if (entry.laps[k] < 1 || flags[row] & (UNTIMED | ABERRANT | PIT_SECTORS)) continue;
    for (let s = 0; s < SECTORS; s += 1) {
      const ms = toMs(cols[`i${s + 1}`][row]);
      if (ms !== null && (sectors[s] === null || ms < sectors[s])) sectors[s] = ms;
    }
    const speed = finite(cols.i5[row]);
    if (speed !== null && speed > 0 && (top === null || speed > top)) top = speed;
  }
  return Object.freeze({ sectors: Object.freeze(sectors), top });
}
// A poll adds a lap or two to a bike: its bests grow from those of the laps it had.
function grownBests(previous, entry, flags, cols) {
  const more = personalBests({ rows: entry.rows.slice(entry.stable), laps: entry.laps.slice(entry.stable) }, flags, cols);
  const sectors = previous.sectors.map((ms, s) => (more.sectors[s] !== null && (ms === null || more.sectors[s] < ms) ? more.sectors[s] : ms));
  const top = more.top !== null && (previous.top === null || more.top > previous.top) ? more.top : previous.top;
  return Object.freeze({ sectors: Object.freeze(sectors), top });
}
const bestsMemo = memoGrowing(personalBests, grownBests, 1);

// The bests over every session of the bike (stacked files).
function bestsOver(entries, flags, cols) {
  if (entries.length === 1) return bestsMemo(entries[0], flags, cols);
  const sectors = new Array(SECTORS).fill(null);
  let top = null;
  for (const entry of entries) {
    const own = bestsMemo(entry, flags, cols);
    own.sectors.forEach((ms, s) => {
      if (ms !== null && (sectors[s] === null || ms < sectors[s])) sectors[s] = ms;
    });
    if (own.top !== null && (top === null || own.top > top)) top = own.top;
  }
  return { sectors, top };
}

// Whether the session has any fourth sector, and whether its feed carries pit flags.
// Each is looked for until found; once found it stays for the session's columns. A row
// is looked at again only when it is new or its bike's entry changed (a later copy of a
// passing fills what the first lacked), so a poll reads what it brought.
const traitsSeen = new WeakMap();
export function sessionTraits(view) {
  const { cols } = view.snapshot;
  let seen = traitsSeen.get(view.flags);
  if (!seen) {
    seen = { hasSector4: false, hasPitFlags: false, from: 0, entries: new WeakSet() };
    traitsSeen.set(view.flags, seen);
  }
  const look = (row) => {
    if (!seen.hasSector4 && cols.i4 && cols.i4[row] > 0) seen.hasSector4 = true;
    if (!seen.hasPitFlags && view.flags[row] & PIT_SECTORS) seen.hasPitFlags = true;
  };
  if (!seen.hasSector4 || !seen.hasPitFlags) {
    for (let row = seen.from; row < view.passings; row += 1) look(row);
    for (const entry of view.entries) {
      if (seen.entries.has(entry)) continue;
      seen.entries.add(entry);
      for (const row of entry.rows) if (row < seen.from) look(row);
    }
  }
  seen.from = view.passings;
  return { hasSector4: seen.hasSector4, hasPitFlags: seen.hasPitFlags };
}

// The bike's latest lap record (not a created pit-in lap), from lap 1; null without one.
export function lastRecord(history) {
  for (let k = history.laps.length - 1; k >= 0; k -= 1) {
    const lap = history.laps[k];
    if (lap.row >= 0 && lap.lap >= 1) return lap;
  }
  return null;
}

// Laps since the last stop: 0 from the pit entry through the out lap (phase: pitPhase's).
export function lapsSinceStop(history, last, phase) {
  if (phase || !last) return 0;
  const stints = history.stints;
  const current = stints.at(-1);
  if (!current || current.lap0) return 0;
  const previous = stints.at(-2);
  const afterStop = previous && previous.ends === 'stop';
  return Math.max(0, last.lap - current.firstLap + (afterStop ? 0 : 1));
}

function categoryBests(rows) {
  const byCat = new Map();
  for (const row of rows) {
    const cat = row.cat;
    let best = byCat.get(cat);
    if (!best) {
      best = { lap: null, sectors: new Array(SECTORS).fill(null), top: null };
      byCat.set(cat, best);
    }
    if (row.bestMs !== null && (best.lap === null || row.bestMs < best.lap)) best.lap = row.bestMs;
    row.bests.sectors.forEach((ms, s) => {
      if (ms !== null && (best.sectors[s] === null || ms < best.sectors[s])) best.sectors[s] = ms;
    });
    if (row.bests.top !== null && (best.top === null || row.bests.top > best.top)) best.top = row.bests.top;
  }
  return byCat;
}

// Everything the tower shows. options: selection ({bikes, reference, pinned}),
// filters, threshold (slow-lap %), now (session clock, s), lastPassing (race time of
// the session's last passing), lapTargetOf(bike) (laps).
// Gives {kind, hasSector4, rows}: rows in display order (pinned bikes first, then the
// bikes that pass the filters in standings order, each bike once).
export function towerRows(view, { selection, filters, threshold, now = null, lastPassing = null, lapTargetOf = () => 1 }) {
  const { snapshot } = view;
  const kind = sessionKind(snapshot.race);
  const traits = sessionTraits(view);
  const finished = raceFlagState(snapshot.race) === 'chequered';
  const clock = statusClock(snapshot, now, lastPassing);
  const ranked = rankBikes(view);
  const cols = snapshot.cols;

  // With stacked sessions a bike reads all of them; its lap in progress, last crossing
  // and rider are those of the latest.
  const standings = ranked.map((ranking, index) => {
    const { bike } = ranking;
    const entries = bikeEntries(view, bike.number);
    const entry = entries.at(-1) ?? null;
    const history = entry ? bikeHistoryOf(view, bike.number) : null;
    const last = history ? lastRecord(history) : null;
    return {
      ranking, index, bike, entries, entry, history, last,
      cat: String(bike.cat ?? ''),
      bestMs: history?.bestMs ?? null,
      bests: entry ? bestsOver(entries, view.flags, cols) : { sectors: new Array(SECTORS).fill(null), top: null },
    };
  });
  const byCat = categoryBests(standings);
  const byNumber = new Map(standings.map((item) => [item.bike.number, item]));
  const shown = towerBikes(standings.map((item) => item.bike), filters, selection.pinned);
  const pinned = new Set(selection.pinned);
  const selected = new Set(selection.bikes);
  const reference = referenceOf(selection);

  const rows = shown.map((bike) => {
    const item = byNumber.get(bike.number);
    const { ranking, entries, entry, history, last } = item;
    const catBest = byCat.get(item.cat);
    const ahead = item.index > 0 ? standings[item.index - 1] : null;
    const partial = entry ? view.partials[entry.key] ?? null : null;
    const pit = history && !finished
      ? pitPhase(history, cols, { partial, race: snapshot.race, flagHistory: snapshot.flagHistory, feedHasPitFlags: traits.hasPitFlags })
      : { phase: '', since: null };
    const crossing = entry ? lastCrossing(view, entry) : null;
    const lastMs = last && last.ms !== null && !last.aberrant ? last.ms : null;

    let gap;
    let gapPrev;
    if (kind === 'timed') {
      gap = ranking.gap;
      gapPrev = ahead && item.bestMs !== null && ahead.bestMs !== null ? formatBestGap(item.bestMs - ahead.bestMs) : '';
    } else {
      const leader = standings[0];
      gap = ranking.gap || (item.index === 0 ? (crossing ? '-' : '') : formatGap(gapBetween(view, leader.entry, entry, crossing)));
      gapPrev = ahead ? formatGap(gapBetween(view, ahead.entry, entry, crossing)) : '';
    }

    // Sectors of a lap through the pit lane (or a glitch) are shown, never as records.
    const lapFlagged = last !== null && (view.flags[last.row] & (UNTIMED | ABERRANT | PIT_SECTORS)) !== 0;
    const partialFlagged = Boolean(partial && (partial.pin || partial.pout || partial.pinf || partial.poutf));
    const sectors = visibleSectors(cols, last, partial, clock).map((shownSector, s) => {
      if (!shownSector) return null;
      const ms = toMs(shownSector.value);
      const flagged = last !== null && shownSector.lap === last.lap ? lapFlagged : partialFlagged;
      const cls = flagged ? '' : recordClass(ms, item.bests.sectors[s], catBest.sectors[s]);
      return { ms, cls, record: cls ? { key: `s${s + 1}:${shownSector.lap}:${ms}`, at: shownSector.at } : null };
    });

    const lastClass = recordClass(lastMs, item.bestMs, catBest.lap);
    const current = history?.stints.at(-1) ?? null;
    const stats = entry && current ? bikeAnalysisOf(view, bike.number, threshold).stints.at(-1)?.stats ?? null : null;
    const lastStop = history?.stops.at(-1) ?? null;
    const gauge = stintGauge(lapsSinceStop(history ?? { stints: [] }, last, pit.phase), lapTargetOf(bike));
    const speed = last ? finite(cols.i5[last.row]) : null;

    return Object.freeze({
      number: bike.number,
      bike,
      pos: ranking.pos,
      catPos: ranking.catPos,
      cat: item.cat,
      colourToken: bikeColourToken(bike.number),
      brandLogo: brandLogo(bike.brand),
      pinned: pinned.has(bike.number),
      selected: selected.has(bike.number),
      reference: reference === bike.number,
      rider: String(currentRider(bike, view, entry) ?? ''),
      laps: entries.length > 1 ? entries.reduce((sum, own) => sum + (own.laps.at(-1) ?? 0), 0)
        : Number.isInteger(bike.totalLaps) ? bike.totalLaps : (crossing?.lap ?? null),
      lastMs,
      lastClass,
      lastRecord: lastClass ? { key: `lap:${last.lap}:${lastMs}`, at: last.race } : null,
      bestMs: item.bestMs,
      bestPurple: item.bestMs !== null && item.bestMs === catBest.lap,
      gap,
      gapPrev,
      pitPhase: pit.phase,
      pitSince: pit.since,
      status: history ? bikeStatus(pit.phase, silentFor(view, entry, now)) : '',
      sectors,
      stint: current?.number ?? null,
      median: stats?.median ?? null,
      mean: stats?.mean ?? null,
      sigma: stats ? formatSigma(stats.sigma) : '',
      stops: history ? history.stops.length : null,
      topSpeed: item.bests.top,
      topClass: recordClass(item.bests.top, null, catBest.top, true) === 'clap-p' ? 'purple' : '',
      speed,
      pitInLap: lastStop?.inLap ?? null,
      pitOutLap: lastStop?.outLap ?? null,
      gauge: finished ? { ...gauge, stage: 'run', windowAt: null } : gauge,
    });
  });
  return { kind, hasSector4: traits.hasSector4, clock, rows };
}

