// What the automatic alerts watch for, read from the race state: a pure watch that is
// given each state of the race in turn and tells what happened since the one before.
// It knows no page: the alert feature gives it the settings and the watched bikes, and
// turns its findings into texts, toasts, sound and speech.
//
//   baseline(view, context)  the race as it stands (a new session, a seek, a restart):
//                            remembered, nothing raised
//   batch(view, context)     new data of the same session: the alerts it raises
//
// The kinds, each raised at most once for what it names:
//   pit    a watched bike's stint (laps since its stop) crosses the lap target:
//          before < target <= now, once per stint
//   rival  a watched rival enters the pits (the timing's pit-in flag, or the stop the
//          stint rules find): once per bike and stop, whatever the timing sends again
//   pace   a watched bike completes a lap slower than its recent pace (the mean of its
//          last clean laps) by more than the threshold; in and out laps, laps through the
//          pit lane, aberrant laps and laps under a Safety Car, a full-course yellow or a
//          red flag are not judged; once per stint until a lap back at pace. A lap is
//          judged when the next one comes in: the timing often flags a stop on the lap
//          after the in lap, which is known for one only then
//   pos    a watched bike's position in the standings changed (until the flag)
//   best   a new lap beats the best lap of the field, once a best exists; an aberrant lap
//          (a timing glitch) is no lap time
//   flag   the race-control flag changed from one known state to another
// A bike that becomes watched, a kind that is switched on and a bike new to the session
// start from what they are now: only what happens after is news.
import { isSlowLap } from './clean_laps.js';
import { bikeEntries, bikeHistoryOf } from './derived.js';
import { ABERRANT, UNTIMED } from './lap_flags.js';
import { finishTime } from './race_end.js';
import { rankBikes } from './ranking.js';
import { pitPhase } from './stints.js';
import { lapsSinceStop, lastRecord, sessionTraits } from './tower.js';
import { flagPeriods, raceFlagState } from './track_flags.js';

export const ALERT_KINDS = Object.freeze(['pit', 'rival', 'pace', 'pos', 'best', 'flag']);
// The kinds that concern watched bikes, each with its own list of them.
export const BIKE_KINDS = Object.freeze(['pit', 'rival', 'pace', 'pos']);

// The recent pace: the mean of up to PACE_LAPS clean laps before the lap judged, and
// at least PACE_MIN_LAPS of them.
export const PACE_LAPS = 5;
export const PACE_MIN_LAPS = 3;
// A catch-up after an outage may bring many laps of one bike at once: the latest are judged.
const MAX_JUDGED_LAPS = 20;
// A lap this much over its recent pace that a fifth of the field shares was run behind
// a Safety Car the timing did not report (recorded files often lack the flag history).
export const FIELD_SLOW_RATIO = 1.3;
const FIELD_SLOW_SHARE = 0.2;

const NEUTRALISED = new Set(['sc', 'fcy', 'red']);
const NO_FACTS = Object.freeze({ bikes: new Map(), watched: {} });

const finite = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

// The periods of race time neutralised (Safety Car, full-course yellow, red flag), from
// the flag history and, when the header shows one the history does not hold, from the
// last passing on.
function neutralPeriods(view) {
  const { snapshot } = view;
  const periods = [];
  for (const state of NEUTRALISED) periods.push(...flagPeriods(snapshot.flagHistory, state));
  const now = raceFlagState(snapshot.race);
  if (NEUTRALISED.has(now) && !periods.some((period) => period.to === null)) periods.push({ from: -Infinity, to: null, header: true });
  return periods;
}

function lapSpan(lap) {
  if (lap.race === null || lap.ms === null) return null;
  return { from: lap.race - lap.ms / 1000, to: lap.race };
}

// A lap run while the race was neutralised. The header's flag, without a history, covers
// the laps completed since the facts before (those the batch brought).
function neutralised(lap, periods, since) {
  const span = lapSpan(lap);
  if (!span) return false;
  return periods.some((period) => {
    if (period.header) return since === null || lap.race > since;
    return span.to > period.from && (period.to === null || span.from < period.to);
  });
}

function hasPitFlag(cols, row) {
  return row >= 0 && Boolean(cols.pin[row] || cols.pinf[row] || cols.pout[row] || cols.poutf[row]);
}

// A lap the pace alert may judge: a timed lap from the line to the line on track.
function judgeable(view, lap) {
  if (lap.row < 0 || lap.lap < 1 || lap.ms === null || lap.aberrant || lap.inLap || lap.outLap) return false;
  return !hasPitFlag(view.snapshot.cols, lap.row) && (view.flags[lap.row] & (UNTIMED | ABERRANT)) === 0;
}

// The mean of the clean laps of the history before `index` (up to PACE_LAPS of them:
// judgeable, not slow at the slow-lap threshold, not neutralised), or null with fewer
// than PACE_MIN_LAPS.
function recentPace(view, history, index, percent, periods) {
  const times = [];
  for (let k = index - 1; k >= 0 && times.length < PACE_LAPS; k -= 1) {
    const lap = history.laps[k];
    if (!judgeable(view, lap) || isSlowLap(lap.ms, history.bestMs, percent) || neutralised(lap, periods, null)) continue;
    times.push(lap.ms);
  }
  if (times.length < PACE_MIN_LAPS) return null;
  return times.reduce((sum, ms) => sum + ms, 0) / times.length;
}

// Whether a fifth of the field ran the moment `time` FIELD_SLOW_RATIO over its usual lap
// (its typical lap): a neutralisation the timing did not report.
function fieldSlowAt(view, time) {
  let running = 0;
  let slow = 0;
  for (const entry of view.entries) {
    const history = bikeHistoryOf(view, entry.number);
    if (!history?.typicalMs) continue;
    for (let k = history.laps.length - 1; k >= 0; k -= 1) {
      const lap = history.laps[k];
      const span = lapSpan(lap);
      if (!span) continue;
      if (span.to < time) break;
      if (span.from > time) continue;
      running += 1;
      if (lap.ms > history.typicalMs * FIELD_SLOW_RATIO) slow += 1;
      break;
    }
  }
  return running >= 5 && slow >= running * FIELD_SLOW_SHARE;
}

// The key of the stop a bike is making (its pit-in lap), or null while on track.
function stopInLap(view, history, last, phase) {
  if (phase !== 'in' && phase !== 'outLap') return null;
  if (!last) return null;
  const { cols } = view.snapshot;
  const wentIn = Boolean(cols.pin[last.row] || cols.pinf[last.row]) && !(cols.pout[last.row] || cols.poutf[last.row]);
  return wentIn ? last.lap : last.lap + 1;
}

// The stops of a bike as keys (their pit-in laps), the one being made included.
function stopKeys(view, history, last, phase) {
  const keys = new Set(history.stops.map((stop) => stop.inLap));
  const current = stopInLap(view, history, last, phase);
  if (current !== null) keys.add(current);
  return keys;
}

// What the alerts compare, for the kinds switched on and the bikes they watch.
function readFacts(view, context) {
  const { snapshot } = view;
  const kinds = context.kinds ?? {};
  const watch = context.watch ?? {};
  const watched = {};
  for (const kind of BIKE_KINDS) watched[kind] = kinds[kind] ? new Set(watch[kind] ?? []) : new Set();
  const state = raceFlagState(snapshot.race);
  const finished = state === 'chequered';
  const facts = { session: context.session ?? null, passings: view.passings, flag: state, watched, bikes: new Map(), best: null, clock: context.now ?? null };

  if (kinds.best) {
    for (const bike of snapshot.bikes) {
      const history = bikeHistoryOf(view, bike.number);
      if (history?.bestMs === null || history?.bestMs === undefined) continue;
      if (!facts.best || history.bestMs < facts.best.ms) facts.best = { ms: history.bestMs, lap: history.bestLap, number: bike.number, history };
    }
  }
  const needed = new Set([...watched.pit, ...watched.rival, ...watched.pace, ...watched.pos]);
  if (!needed.size) return facts;
  const positions = watched.pos.size || watched.rival.size ? new Map(rankBikes(view).map((row) => [row.bike.number, row.pos])) : null;
  const traits = watched.pit.size || watched.rival.size ? sessionTraits(view) : null;
  for (const number of needed) {
    const history = bikeHistoryOf(view, number);
    if (!history) continue;
    const entry = bikeEntries(view, number).at(-1);
    const last = lastRecord(history);
    const own = { history, lastLap: last?.lap ?? 0, lastRace: last?.race ?? null };
    if (watched.pit.has(number) || watched.rival.has(number)) {
      const phase = finished ? '' : pitPhase(history, snapshot.cols, {
        partial: view.partials[entry.key] ?? null, race: snapshot.race, flagHistory: snapshot.flagHistory, feedHasPitFlags: traits.hasPitFlags,
      }).phase;
      own.stint = history.stints.at(-1)?.number ?? null;
      own.stintLaps = lapsSinceStop(history, last, phase);
      own.stops = stopKeys(view, history, last, phase);
    }
    if (positions) own.pos = positions.get(number) ?? null;
    facts.bikes.set(number, own);
  }
  return facts;
}

function watchedBefore(before, kind, number) {
  return before.watched?.[kind]?.has(number) === true && before.bikes.has(number);
}

function pitAlerts(before, after, context, memory) {
  const alerts = [];
  const target = finite(context.lapTarget);
  if (target === null || after.flag === 'chequered') return alerts;
  for (const number of after.watched.pit) {
    const now = after.bikes.get(number);
    if (!now || now.stint === null) continue;
    const key = `${number}:${now.stint}`;
    if (!watchedBefore(before, 'pit', number)) {
      if (now.stintLaps >= target) memory.pitWindows.add(key);
      continue;
    }
    const then = before.bikes.get(number);
    const from = then.stint === now.stint ? then.stintLaps : 0;
    if (from < target && now.stintLaps >= target && !memory.pitWindows.has(key)) {
      memory.pitWindows.add(key);
      alerts.push({ kind: 'pit', number, laps: now.stintLaps, target, stint: now.stint });
    }
  }
  return alerts;
}

// A stop is told by its pit-in lap. The lap in progress names it a lap apart from what
// the stint rules name it once its record is in (the timing leaves the pit-in lap out, or
// flags the lap after it), and no two stops are a lap apart: one lap either side is it.
function stopSeen(memory, number, lap) {
  return memory.stops.has(`${number}:${lap}`) || memory.stops.has(`${number}:${lap - 1}`) || memory.stops.has(`${number}:${lap + 1}`);
}

function rivalAlerts(before, after, memory) {
  const alerts = [];
  for (const number of after.watched.rival) {
    const now = after.bikes.get(number);
    if (!now?.stops) continue;
    const watching = watchedBefore(before, 'rival', number);
    for (const lap of now.stops) {
      const seen = stopSeen(memory, number, lap);
      memory.stops.add(`${number}:${lap}`);
      if (!seen && watching) alerts.push({ kind: 'rival', number, lap, pos: now.pos ?? null });
    }
  }
  return alerts;
}

function paceAlerts(view, before, after, context, memory) {
  const alerts = [];
  const threshold = finite(context.paceThreshold);
  if (threshold === null) return alerts;
  let periods = null;
  // Past the flag the laps are the last ones in and the slowing down: no pace to judge.
  const finish = finishTime(view);
  for (const number of after.watched.pace) {
    const now = after.bikes.get(number);
    if (!now) continue;
    // What a bike had when it became watched is not news.
    const held = watchedBefore(before, 'pace', number) ? memory.paceJudged.get(number) : null;
    if (!held) {
      memory.paceJudged.set(number, { lap: now.lastLap, race: now.lastRace });
      continue;
    }
    const { history } = now;
    // A lap waits for the record after it: only then do the stint rules know whether it
    // was the in lap of a stop (the timing often flags only the lap after it).
    let newest = history.laps.length - 1;
    while (newest >= 0 && history.laps[newest].row < 0) newest -= 1;
    const first = Math.max(0, newest - MAX_JUDGED_LAPS);
    periods ??= neutralPeriods(view);
    let through = held;
    for (let k = first; k < newest; k += 1) {
      const lap = history.laps[k];
      if (lap.row < 0 || lap.lap <= held.lap) continue;
      through = { lap: lap.lap, race: lap.race };
      if (finish !== null && lap.race !== null && lap.race > finish) continue;
      if (!judgeable(view, lap) || neutralised(lap, periods, held.race)) continue;
      const reference = recentPace(view, history, k, context.percent ?? 10, periods);
      if (reference === null) continue;
      const dropped = lap.ms * 100 > reference * (100 + threshold);
      if (!dropped) {
        memory.paceDrops.delete(number);
        continue;
      }
      if (memory.paceDrops.get(number) === lap.stint) continue;
      if (lap.ms > reference * FIELD_SLOW_RATIO && fieldSlowAt(view, lap.race - lap.ms / 2000)) continue;
      memory.paceDrops.set(number, lap.stint);
      alerts.push({ kind: 'pace', number, lap: lap.lap, ms: lap.ms, referenceMs: reference, percent: ((lap.ms / reference) - 1) * 100 });
    }
    memory.paceJudged.set(number, through);
  }
  return alerts;
}

function positionAlerts(before, after) {
  const alerts = [];
  // Past the flag the classification settles as each bike takes it: no news of the race.
  if (after.flag === 'chequered') return alerts;
  for (const number of after.watched.pos) {
    if (!watchedBefore(before, 'pos', number)) continue;
    const from = before.bikes.get(number).pos;
    const to = after.bikes.get(number)?.pos;
    if (Number.isInteger(from) && Number.isInteger(to) && from !== to) alerts.push({ kind: 'pos', number, from, to });
  }
  return alerts;
}

function bestAlert(before, after) {
  if (!before.best || !after.best || after.best.ms >= before.best.ms) return [];
  // Only a lap the new data brought beats the best: a lap held already whose flag moved
  // (the session's reference lap settling) is no news.
  const lap = after.best.history.laps.find((item) => item.lap === after.best.lap && item.ms === after.best.ms);
  if (!lap || lap.row < before.passings) return [];
  return [{ kind: 'best', number: after.best.number, lap: after.best.lap, ms: after.best.ms, previousMs: before.best.ms, previousNumber: before.best.number }];
}

function flagAlert(before, after) {
  if (!before.flag || !after.flag || before.flag === after.flag) return [];
  return [{ kind: 'flag', from: before.flag, to: after.flag }];
}

// The race-control messages of the session not seen before: ids of the messages held.
function messageIds(snapshot) {
  const list = Array.isArray(snapshot.raceControl) ? snapshot.raceControl : [];
  return list.map((message, i) => (typeof message?.id === 'string' ? message.id : `${message?.t}\u001f${message?.text}\u001f${i}`));
}

export function createAlertWatch() {
  let facts = NO_FACTS;
  let messages = new Set();
  let memory = null;
  const freshMemory = () => ({ pitWindows: new Set(), stops: new Set(), paceDrops: new Map(), paceJudged: new Map() });
  const seed = (view, context) => {
    memory = freshMemory();
    facts = readFacts(view, context);
    messages = new Set(messageIds(view.snapshot));
    // What stands already is not news: the stops made, the windows already open.
    const target = finite(context.lapTarget);
    for (const [number, own] of facts.bikes) {
      if (facts.watched.pace.has(number)) memory.paceJudged.set(number, { lap: own.lastLap, race: own.lastRace });
      for (const lap of own.stops ?? []) memory.stops.add(`${number}:${lap}`);
      if (target !== null && own.stint !== null && own.stintLaps >= target) memory.pitWindows.add(`${number}:${own.stint}`);
    }
  };
  return {
    // context: {kinds: {pit, rival, pace, pos, best, flag}, watch: {pit, rival, pace, pos}
    // (bike numbers), lapTarget (laps), paceThreshold (%), percent (the slow-lap
    // threshold of clean laps), session (the race state's session number)}.
    baseline(view, context) {
      seed(view, context);
      return { alerts: [], messages: [] };
    },
    // Gives {alerts, messages}: the alerts in the order of ALERT_KINDS, and the race-control
    // messages new since the state before.
    batch(view, context) {
      if (memory === null || (context.session ?? null) !== facts.session) {
        seed(view, context);
        return { alerts: [], messages: [] };
      }
      const kinds = context.kinds ?? {};
      const after = readFacts(view, context);
      const before = facts;
      const alerts = [
        ...(kinds.pit ? pitAlerts(before, after, context, memory) : []),
        ...(kinds.rival ? rivalAlerts(before, after, memory) : []),
        ...(kinds.pace ? paceAlerts(view, before, after, context, memory) : []),
        ...(kinds.pos ? positionAlerts(before, after) : []),
        ...(kinds.best ? bestAlert(before, after) : []),
        ...(kinds.flag ? flagAlert(before, after) : []),
      ];
      // Stops of rivals seen while not watched stay unknown: remembered once watched.
      facts = after;
      const ids = messageIds(view.snapshot);
      const list = Array.isArray(view.snapshot.raceControl) ? view.snapshot.raceControl : [];
      const fresh = [];
      ids.forEach((id, i) => {
        if (messages.has(id)) return;
        messages.add(id);
        if (list[i]?.read !== true) fresh.push(list[i]);
      });
      return { alerts, messages: fresh };
    },
  };
}
