// A bike's laps cut into stints, and its pit stops. Pure: it reads the lap records of
// one bike (an entry of logic/race_data.js), their flags and the session's flag history.
//
// A stop is found, in this order of evidence:
//   flag     the timing's pit-entry flag (pin or pinf). A record with pin and pout is the
//            out lap of a stop (the lap before it, usually missing, is its pit-in lap);
//            a record with pin alone is the in lap and the next record the out lap.
//   counter  a rise of the timing's stop counter (a pit event of the session) that no
//            stop found otherwise explains: it goes to the nearest earlier lap with pit
//            evidence (stand time rising, stint number rising, rider change, long lap).
//   gap      a missing lap followed by a record with pit evidence: the missing lap is
//            created as the "PIT IN" lap, the record is the out lap. A gap without
//            evidence is a timing glitch: no stop, no "PIT IN".
//   pitout   a pit-exit flag (pout or poutf) the timing did not count, with a sign in
//            the timing that the bike stood still: stand time rising, stint number
//            rising or a change of rider. A pit exit without one is a drive through the
//            pit lane (a ride-through penalty), which the timing flags the same way; its
//            lap time cannot tell, traffic and Safety Car laps being as long. A pit exit
//            right after a record that went through the pit lane belongs to that
//            passage (the record after a stop carries pout too).
//   rider    a lap at least PIT_LOSS_MS longer than the bike's typical lap together with
//            a change of rider.
// Never a stop: the first lap seen of a bike, anything after the chequered flag (the
// timing re-sends rows with stale pit stamps), a counter that jumps or falls.
// A red flag (from the saved flag history) ends the stint without a stop: the next
// stint starts with the first lap completed after the red period. A lap-0 passing (the
// bike leaving the pit lane before the start) is stint R1 on its own.
import { upperMedian } from './clean_laps.js';
import { ABERRANT, UNTIMED } from './lap_flags.js';
import { chequeredAt, flagPeriods, raceFlagState } from './track_flags.js';

// What a stop costs at the least, pit lane and standstill together.
export const PIT_LOSS_MS = 15000;

export function stintLabel(number, lang = 'fr') {
  return `${lang === 'en' ? 'S' : 'R'}${number}`;
}

function finite(value) {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

// One lap object a record, which the history hands out as its laps once marked.
function readLaps(entry, cols, flags, from = 0) {
  const { t, di, run, tst, race } = cols;
  const { rows, laps } = entry;
  const out = new Array(rows.length - from);
  for (let i = from; i < rows.length; i += 1) {
    const row = rows[i];
    const f = flags[row];
    const rider = di[row];
    const stint = run[row];
    out[i - from] = {
      lap: laps[i],
      row,
      ms: f & UNTIMED ? null : Math.round(t[row] * 1000),
      aberrant: (f & ABERRANT) !== 0,
      stint: 0,
      inLap: false,
      outLap: false,
      pitIn: false,
      di: Number.isInteger(rider) ? rider : null,
      run: Number.isInteger(stint) ? stint : null,
      tst: finite(tst[row]),
      race: finite(race[row]),
    };
  }
  return out;
}

// The pit flags that count: pin or pinf, pout or poutf.
function readFlags(rows, first, second) {
  const out = new Array(rows.length);
  for (let i = 0; i < rows.length; i += 1) out[i] = Boolean(first[rows[i]] || second[rows[i]]);
  return out;
}

// entry: {laps, rows, pitEvents}; cols: the passing columns; flags: the lap flags;
// flagHistory: the session's [{state, t}]. Gives {laps, stints, stops, bestMs, bestLap, typicalMs}.
export function bikeHistory(entry, cols, flags, flagHistory = []) {
  const records = readLaps(entry, cols, flags);
  // The pit flags that count, kept apart from the laps handed out.
  const pin = readFlags(entry.rows, cols.pin, cols.pinf);
  const pout = readFlags(entry.rows, cols.pout, cols.poutf);
  const first = records.findIndex((record) => record.lap >= 1);
  const typical = upperMedian(records.filter((r, k) => r.lap >= 1 && r.ms !== null && !r.aberrant && !pin[k] && !pout[k]).map((r) => r.ms));

  // The timing re-sends rows after the flag with stale pit stamps: no pit flag counts then.
  const finish = chequeredAt(flagHistory);
  if (finish !== null) {
    records.forEach((record, k) => {
      if (record.race !== null && record.race > finish) pin[k] = pout[k] = false;
    });
  }
  // The first lap seen is never a refuelling lap.
  const firstPitFlags = first >= 0 ? pin[first] || pout[first] : false;
  if (first >= 0) pin[first] = pout[first] = false;

  // Stand time rise at each record, against the highest value before it (a falling
  // value is a glitch, never a negative duration).
  let highest = null;
  const rise = records.map((record) => {
    const before = highest;
    if (record.tst !== null && (highest === null || record.tst > highest)) highest = record.tst;
    return record.tst !== null && before !== null && record.tst > before ? record.tst - before : 0;
  });
  const riderChange = (k) => records[k - 1].di !== null && records[k].di !== null && records[k - 1].di !== records[k].di;
  const longLap = (k) => records[k].ms !== null && typical !== null && records[k].ms - typical >= PIT_LOSS_MS;
  const runRise = (k) => records[k - 1].run !== null && records[k].run !== null && records[k].run > records[k - 1].run;
  const evidence = (k) => rise[k] > 0 || runRise(k) || riderChange(k) || longLap(k);
  const stoodStill = (k) => rise[k] > 0 || runRise(k) || riderChange(k);

  // boundaries[k]: record k starts a new stint.
  const boundaries = new Map();
  if (first > 0 && records[0].lap === 0) boundaries.set(first, { kind: 'lap0' });
  const touched = records.map((record, k) => pin[k] || pout[k]);
  if (first >= 0) touched[first] = firstPitFlags;
  for (let k = first + 1; first >= 0 && k < records.length; k += 1) {
    const record = records[k];
    const previous = records[k - 1];
    const gap = record.lap > previous.lap + 1;
    let kind = null;
    if (pin[k] && pout[k]) kind = 'flag';
    else if (pin[k - 1] && !pout[k - 1] && k - 1 > first) kind = 'flag';
    else if (gap && (pin[k] || pout[k] || evidence(k))) kind = 'gap';
    else if (pout[k] && !pin[k] && !touched[k - 1] && stoodStill(k)) kind = 'pitout';
    else if (longLap(k) && riderChange(k)) kind = 'rider';
    if (kind) {
      boundaries.set(k, { kind: 'stop', evidence: kind, pitInLap: gap && !(kind === 'flag' && pin[k - 1] && !pout[k - 1]) ? record.lap - 1 : null });
      touched[k] = true;
    }
  }

  // Counter rises: each one explains the latest stop not yet explained, or else marks
  // an uncounted stop at the nearest earlier lap with evidence.
  const events = [...(entry.pitEvents ?? [])].filter((event) => Number.isInteger(event?.lap)).sort((a, b) => a.lap - b.lap);
  let explained = first;
  for (const event of events) {
    if (first < 0 || event.lap <= records[first].lap) continue;
    let last = -1;
    for (let k = records.length - 1; k > explained; k -= 1) if (records[k].lap <= event.lap) { last = k; break; }
    if (last < 0) continue;
    let found = -1;
    for (let k = last; k > explained; k -= 1) if (boundaries.get(k)?.kind === 'stop') { found = k; break; }
    if (found < 0) {
      let at = last;
      for (let k = last; k > explained; k -= 1) if (evidence(k)) { at = k; break; }
      if (!boundaries.has(at)) boundaries.set(at, { kind: 'stop', evidence: 'counter', pitInLap: records[at].lap > records[at - 1].lap + 1 ? records[at].lap - 1 : null });
      found = at;
    }
    explained = found;
  }

  // Red flags: the first lap completed after each red period starts a stint, unless the
  // bike's stint was already cut during that period.
  for (const period of flagPeriods(flagHistory, 'red')) {
    if (period.to === null || first < 0) continue;
    const after = records.findIndex((record, k) => k > first && record.race !== null && record.race > period.to);
    if (after < 0) continue;
    let before = first;
    for (let k = first; k < after; k += 1) if (records[k].race !== null && records[k].race <= period.from) before = k;
    let cut = false;
    for (let k = before + 1; k <= after; k += 1) if (boundaries.has(k)) cut = true;
    if (!cut) boundaries.set(after, { kind: 'red' });
  }

  const { history, lapOf, laps } = assemble(records, boundaries, rise, typical);
  const eligible = [];
  const timed = [];
  for (let k = 0; k < records.length; k += 1) {
    const record = records[k];
    if (record.ms === null) continue;
    timed.push(record.ms);
    if (record.lap >= 1 && !record.aberrant && !readFlag(cols.pin, cols.pinf, entry.rows[k]) && !readFlag(cols.pout, cols.poutf, entry.rows[k])) eligible.push(record.ms);
  }
  const last = records.length - 1;
  grownFrom.set(history, {
    records, lapOf, laps, boundaries, rise, first, highest,
    eligible: eligible.sort(ascending), timed: timed.sort(ascending),
    pin: last >= 0 && pin[last], pout: last >= 0 && pout[last], touched: last >= 0 && touched[last],
  });
  return history;
}

const ascending = (a, b) => a - b;
const readFlag = (first, second, row) => Boolean(first[row] || second[row]);

// What a history was made from, to grow it by the laps a poll adds.
const grownFrom = new WeakMap();

function insertSorted(list, value) {
  let low = 0;
  let high = list.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (list[middle] <= value) low = middle + 1;
    else high = middle;
  }
  list.splice(low, 0, value);
}

// Whether some lap time lies in [from, to) of a sorted list.
function anyWithin(list, from, to) {
  let low = 0;
  let high = list.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (list[middle] < from) low = middle + 1;
    else high = middle;
  }
  return low < list.length && list[low] < to;
}

// The history of an entry that only added laps after those of `previous`'s entry,
// grown from `previous` and equal to what bikeHistory gives: the laps appended can only
// start stints at their own places, so the stints before the last one stand as they
// were. null when something else moved, and bikeHistory must read every lap: the
// chequered flag, a counter rise for a lap not yet held, a red period no lap has yet
// closed, or a typical lap whose change makes a lap long or no longer long.
export function growHistory(previous, entry, cols, flags, flagHistory = []) {
  const state = grownFrom.get(previous);
  const from = state?.records.length ?? 0;
  if (!state || state.first < 0 || from === 0 || entry.rows.length <= from || chequeredAt(flagHistory) !== null) return null;
  const old = state.records;
  const lastLap = old[from - 1].lap;
  if ((entry.pitEvents ?? []).some((event) => Number.isInteger(event?.lap) && event.lap > lastLap)) return null;
  for (const period of flagPeriods(flagHistory, 'red')) {
    if (period.to === null) continue;
    let closed = false;
    for (let k = from - 1; k > state.first && !closed; k -= 1) closed = old[k].race !== null && old[k].race > period.to;
    if (!closed) return null;
  }
  const added = readLaps(entry, cols, flags, from);
  const eligible = state.eligible.slice();
  const timed = state.timed.slice();
  for (let i = 0; i < added.length; i += 1) {
    const record = added[i];
    if (record.ms === null) continue;
    insertSorted(timed, record.ms);
    const row = entry.rows[from + i];
    if (!record.aberrant && !readFlag(cols.pin, cols.pinf, row) && !readFlag(cols.pout, cols.poutf, row)) insertSorted(eligible, record.ms);
  }
  const before = previous.typicalMs;
  const typical = eligible.length ? eligible[eligible.length >> 1] : null;
  if ((before === null) !== (typical === null)) return null;
  if (typical !== before && anyWithin(state.timed, Math.min(before, typical) + PIT_LOSS_MS, Math.max(before, typical) + PIT_LOSS_MS)) return null;

  // The records from the last stint's first on are laid out again; those before are kept.
  const boundaries = new Map(state.boundaries);
  let reopen = 0;
  for (const k of boundaries.keys()) if (k < from && k > reopen) reopen = k;
  const records = new Array(from + added.length);
  for (let k = 0; k < reopen; k += 1) records[k] = old[k];
  for (let k = reopen; k < from; k += 1) records[k] = { ...old[k], stint: 0, inLap: false, outLap: false };
  for (let i = 0; i < added.length; i += 1) records[from + i] = added[i];

  const rise = state.rise.slice();
  let { highest } = state;
  let pinBefore = state.pin;
  let poutBefore = state.pout;
  let touchedBefore = state.touched;
  for (let k = from; k < records.length; k += 1) {
    const record = records[k];
    const prior = records[k - 1];
    const row = entry.rows[k];
    const up = record.tst !== null && highest !== null && record.tst > highest ? record.tst - highest : 0;
    if (record.tst !== null && (highest === null || record.tst > highest)) highest = record.tst;
    rise.push(up);
    const pin = readFlag(cols.pin, cols.pinf, row);
    const pout = readFlag(cols.pout, cols.poutf, row);
    const riderChange = prior.di !== null && record.di !== null && prior.di !== record.di;
    const longLap = record.ms !== null && typical !== null && record.ms - typical >= PIT_LOSS_MS;
    const runRise = prior.run !== null && record.run !== null && record.run > prior.run;
    const stoodStill = up > 0 || runRise || riderChange;
    const gap = record.lap > prior.lap + 1;
    let kind = null;
    if (pin && pout) kind = 'flag';
    else if (pinBefore && !poutBefore && k - 1 > state.first) kind = 'flag';
    else if (gap && (pin || pout || stoodStill || longLap)) kind = 'gap';
    else if (pout && !pin && !touchedBefore && stoodStill) kind = 'pitout';
    else if (longLap && riderChange) kind = 'rider';
    touchedBefore = pin || pout;
    if (kind) {
      boundaries.set(k, { kind: 'stop', evidence: kind, pitInLap: gap && !(kind === 'flag' && pinBefore && !poutBefore) ? record.lap - 1 : null });
      touchedBefore = true;
    }
    pinBefore = pin;
    poutBefore = pout;
  }
  const { history, lapOf, laps } = assemble(records, boundaries, rise, typical, { previous, from: reopen });
  grownFrom.set(history, {
    records, lapOf, laps, boundaries, rise, first: state.first, highest, eligible, timed,
    pin: pinBefore, pout: poutBefore, touched: touchedBefore,
  });
  return history;
}

function mode(values) {
  const counts = new Map();
  let best = null;
  for (const value of values) {
    if (value === null) continue;
    const n = (counts.get(value) ?? 0) + 1;
    counts.set(value, n);
    if (best === null || n > counts.get(best)) best = value;
  }
  return best;
}

// resume: {previous, from}: the laps and stints of the `previous` history before its
// record `from` (the first of a stint) are kept as they are, and laid out from there.
function assemble(records, boundaries, rise, typical, resume = null) {
  const starts = [0, ...[...boundaries.keys()].sort((a, b) => a - b)];
  if (!records.length) return { history: freeze({ laps: [], stints: [], stops: [], bestMs: null, bestLap: null, typicalMs: typical }), lapOf: new Int32Array(0), laps: [] };
  // lapOf[k]: the place of record k in laps (the created pit-in laps sit between records).
  const lapOf = new Int32Array(records.length);
  const kept = resume ? grownFrom.get(resume.previous) : null;
  const firstStint = resume ? starts.indexOf(resume.from) : 0;
  // The kept laps come from the previous layout's own unfrozen list: copying a frozen
  // array takes some engines many times longer, and a 24-hour bike has 800 laps.
  const laps = resume ? kept.laps.slice(0, resume.from === 0 ? 0 : kept.lapOf[resume.from]) : [];
  const stints = resume ? resume.previous.stints.slice(0, firstStint) : [];
  if (resume) lapOf.set(kept.lapOf.subarray(0, resume.from));
  const keptLaps = laps.length;
  for (let s = firstStint; s < starts.length; s += 1) {
    const from = starts[s];
    const to = s + 1 < starts.length ? starts[s + 1] : records.length;
    const next = boundaries.get(to);
    const pitInLap = next?.kind === 'stop' ? next.pitInLap : null;
    const number = s + 1;
    const lastLap = pitInLap ?? records[to - 1].lap;
    const riders = [];
    for (let k = from; k < to; k += 1) {
      const record = records[k];
      riders.push(record.di);
      lapOf[k] = laps.length;
      record.stint = number;
      laps.push(record);
    }
    stints.push({
      number,
      label: stintLabel(number),
      lap0: to - from === 1 && records[from].lap === 0,
      rider: mode(riders),
      firstLap: records[from].lap,
      lastLap,
      laps: lastLap - records[from].lap + 1,
      ends: next ? (next.kind === 'lap0' ? 'start' : next.kind) : null,
    });
    if (pitInLap !== null) {
      laps.push({ lap: pitInLap, row: -1, ms: null, aberrant: false, stint: number, inLap: true, outLap: false, pitIn: true, di: null, run: null, tst: null, race: null });
    }
  }
  // Stops, with their in and out laps marked (the kept laps are marked already).
  const stops = [];
  let stopNumber = 0;
  for (let s = 1; s < starts.length; s += 1) {
    const k = starts[s];
    const boundary = boundaries.get(k);
    if (boundary.kind !== 'stop') continue;
    stopNumber += 1;
    const out = records[k];
    const inRecord = boundary.pitInLap === null ? records[k - 1] : null;
    if (lapOf[k] >= keptLaps) laps[lapOf[k]].outLap = true;
    if (inRecord && lapOf[k - 1] >= keptLaps) laps[lapOf[k - 1]].inLap = true;
    let duration = null;
    let official = false;
    const lateRise = k + 1 < records.length && !boundaries.has(k + 1) ? rise[k + 1] : 0;
    if (rise[k] > 0 || lateRise > 0) {
      duration = rise[k] > 0 ? rise[k] : lateRise;
      official = true;
    } else if (out.ms !== null && typical !== null) {
      // Without stand times: the out lap's record less a typical lap for each lap it
      // spans (the pit-in lap the timing left out is in it too).
      const spans = Math.max(1, out.lap - records[k - 1].lap);
      if (out.ms > spans * typical) duration = (out.ms - spans * typical) / 1000;
    }
    let race = inRecord?.race ?? null;
    if (race === null && out.race !== null && out.ms !== null) race = out.race - out.ms / 1000;
    stops.push({
      number: stopNumber,
      from: s,
      to: s + 1,
      label: `${stintLabel(s)}\u2192${stintLabel(s + 1)}`,
      inLap: boundary.pitInLap ?? inRecord.lap,
      outLap: out.lap,
      pitInCreated: boundary.pitInLap !== null,
      race,
      duration,
      official,
      evidence: boundary.evidence,
    });
  }
  // The best lap: the first of the fastest, so the kept records' best stands until beaten.
  let bestMs = resume ? resume.previous.bestMs : null;
  let bestLap = resume ? resume.previous.bestLap : null;
  for (let k = resume ? kept.records.length : 0; k < records.length; k += 1) {
    const record = records[k];
    if (record.ms === null || record.aberrant) continue;
    if (bestMs === null || record.ms < bestMs) {
      bestMs = record.ms;
      bestLap = record.lap;
    }
  }
  const history = freeze({ laps: laps.slice(), stints, stops, bestMs, bestLap, typicalMs: typical }, keptLaps, firstStint);
  return { history, lapOf, laps };
}

function freeze(history, keptLaps = 0, keptStints = 0) {
  for (let i = keptLaps; i < history.laps.length; i += 1) Object.freeze(history.laps[i]);
  for (let i = keptStints; i < history.stints.length; i += 1) Object.freeze(history.stints[i]);
  for (const stop of history.stops) Object.freeze(stop);
  for (const list of [history.laps, history.stints, history.stops]) Object.freeze(list);
  return Object.freeze(history);
}

// One history of a bike run over several sessions (stacked files: Qualif 1 and
// Qualif 2): the sessions' histories one after the other, stints and stops numbered on
// across them. Each lap, stint and stop keeps its own lap numbers and carries its
// `session` and the `offset` that places its laps on one lap axis after the laps of the
// sessions before (logic/view_data.js `lapAxis`). parts: [{history, session, offset}]
// in the sessions' order.
export function mergeHistories(parts) {
  const laps = [];
  const stints = [];
  const stops = [];
  let stintShift = 0;
  let stopShift = 0;
  let bestMs = null;
  let bestLap = null;
  for (const { history, session, offset } of parts) {
    for (const lap of history.laps) laps.push({ ...lap, stint: lap.stint + stintShift, session, offset });
    for (const stint of history.stints) {
      const number = stint.number + stintShift;
      stints.push({ ...stint, number, label: stintLabel(number), session, offset });
    }
    for (const stop of history.stops) {
      const from = stop.from + stintShift;
      const to = stop.to + stintShift;
      stops.push({ ...stop, number: stop.number + stopShift, from, to, label: `${stintLabel(from)}\u2192${stintLabel(to)}`, session, offset });
    }
    if (history.bestMs !== null && (bestMs === null || history.bestMs < bestMs)) {
      bestMs = history.bestMs;
      bestLap = history.bestLap;
    }
    stintShift += history.stints.length;
    stopShift += history.stops.length;
  }
  return freeze({ laps, stints, stops, bestMs, bestLap, typicalMs: parts.at(-1)?.history.typicalMs ?? null });
}

// Stints that count for lengths and fuel: the lap-0 stint is left out.
export function racingStints(history) {
  return history.stints.filter((stint) => !stint.lap0);
}

// What the timing's pit flags say about a bike now, read from its de-duplicated lap
// records (a record the timing re-sends changes nothing once its lap is held) and from
// the lap in progress (a partial passing: its sector lines, and in a replay the pit
// loops that the stored record says it crossed, `pin`/`pout` with the entry's moment
// `pinAt`):
//   in       in the pit lane: its last record went in (pin without pout), or the lap in
//            progress crossed the pit entry ("PIT IN", status "P")
//   outLap   on its out lap: the lap in progress crossed the pit exit, or it is numbered
//            past a lap the timing left out and has already taken a lap and a stop's
//            loss (the pit-in lap and the stop are in it: live timing shows nothing
//            sooner) ("PIT IN" until the line, status "↗")
//   out      its last record is the out lap of a stop: a record with pin and pout is a
//            completed stop ("PIT OUT" until the next lap)
//   ''       on track
// `since` is the race time of the pit entry when known (the blinking counts from it).
// Where the feed has pit flags, only they make badges; a lap-number gap then only
// splits stints. The first lap seen never has a badge, nothing has one once the
// chequered flag has fallen, and under a red flag a bike whose pit lap came during the
// red period is parked in the pits and keeps its pit state.
// The time the lap in progress has taken up to its latest sector line, ms.
function partialMs(partial) {
  let sum = 0;
  for (const key of ['i1', 'i2', 'i3', 'i4']) {
    const value = partial[key];
    if (typeof value !== 'number' || !(value > 0)) break;
    sum += Math.round(value * 1000);
  }
  return sum;
}

export function pitPhase(history, cols, { partial = null, race = {}, flagHistory = [], feedHasPitFlags = true } = {}) {
  const none = { phase: '', since: null };
  const state = raceFlagState(race);
  if (state === 'chequered') return none;
  const laps = history.laps;
  let last = null;
  for (let k = laps.length - 1; k >= 0 && !last; k -= 1) if (laps[k].row >= 0) last = laps[k];
  if (!last) return none;
  const finish = chequeredAt(flagHistory);
  const stale = finish !== null && last.race !== null && last.race > finish;
  const firstLap = laps.find((lap) => lap.row >= 0 && lap.lap >= 1);
  const counts = !stale && last !== firstLap && last.lap >= 1;
  const pin = counts && Boolean(cols.pin[last.row] || cols.pinf[last.row]);
  const pout = counts && Boolean(cols.pout[last.row] || cols.poutf[last.row]);

  let result = none;
  if (last.outLap) {
    const stop = history.stops.find((item) => item.outLap === last.lap);
    const flagged = stop && (stop.evidence === 'flag' || stop.evidence === 'pitout');
    if (flagged || (stop && !feedHasPitFlags && stop.evidence === 'gap')) result = { phase: 'out', since: stop.race };
  } else if (pin && !pout) {
    result = { phase: 'in', since: last.race };
  }
  if (partial && !(partial.lap <= last.lap) && !stale) {
    const entered = Boolean(partial.pin || partial.pinf);
    const left = Boolean(partial.pout || partial.poutf);
    const at = typeof partial.race === 'number' && Number.isFinite(partial.race) ? partial.race : null;
    const entry = typeof partial.pinAt === 'number' && Number.isFinite(partial.pinAt) ? partial.pinAt : at;
    if (left && (entered || result.phase === 'in')) result = { phase: 'outLap', since: result.phase === 'in' ? result.since : entry };
    else if (entered) result = { phase: 'in', since: entry ?? last.race };
    else if (!left && partial.lap > last.lap + 1 && history.typicalMs !== null && partialMs(partial) >= history.typicalMs + PIT_LOSS_MS) {
      result = { phase: 'outLap', since: at };
    }
  }
  if (state === 'red' && (pin || pout || result.phase === 'out')) {
    const red = flagPeriods(flagHistory, 'red').at(-1);
    if (red && red.to === null && last.race !== null && last.race >= red.from) return { phase: 'in', since: result.since ?? last.race };
  }
  return result;
}
