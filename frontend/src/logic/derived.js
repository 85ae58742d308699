// The derived data of the race state, memoised per bike: a bike's stints and stops are
// worked out again only when its entry (its version) or the flag history changed, and
// grown from the last ones when its entry only added laps; its statistics only when
// those or the threshold changed.
import { bikeAnalysis } from './clean_laps.js';
import { memoGrowing, memoLast } from './memo.js';
import { bikeHistory, growHistory, mergeHistories } from './stints.js';

const NO_HISTORY = Object.freeze([]);
const NO_ENTRIES = Object.freeze([]);

// The flags column lives as long as the session's data, so it tells sessions apart.
// A poll that adds laps to a bike grows its history from the one it had (logic/stints.js
// growHistory) rather than reading every lap of the bike again.
const historyMemo = memoGrowing(
  (entry, flags, flagHistory, cols) => bikeHistory(entry, cols, flags, flagHistory),
  (previous, entry, flags, flagHistory, cols) => growHistory(previous, entry, cols, flags, flagHistory),
  2,
);
// What is worked out from a history, kept with it under a key: the history is replaced
// when its bike moves, so a poll works out again only what belongs to the bikes it moved.
export function keptWithHistory() {
  const kept = new WeakMap();
  return (history, key, make) => {
    let held = kept.get(history);
    if (!held) {
      held = new Map();
      kept.set(history, held);
    }
    if (!held.has(key)) held.set(key, make());
    return held.get(key);
  };
}

// The figures of a history at each threshold asked for, with and without the in, out
// and slow laps: views read both at once.
const analyses = keptWithHistory();
export function analysisMemo(history, percent, exclude = true) {
  return analyses(history, `${percent}|${exclude}`, () => bikeAnalysis(history, percent, exclude));
}

export function historyOf(view, entry) {
  return historyMemo(entry, view.flags, view.snapshot.flagHistory ?? NO_HISTORY, view.snapshot.cols);
}

export function analysisOf(view, entry, percent, exclude = true) {
  return analysisMemo(historyOf(view, entry), percent, exclude);
}

// Each bike's entries, one per session (stacked files), in the sessions' order, and
// where each session's laps start on one lap axis: after the highest lap of the
// sessions before it, so Qualif 2's lap 1 never lands on Qualif 1's.
const sessionsOf = memoLast((entries) => {
  const byBike = new Map();
  const highest = new Map();
  for (const entry of entries) {
    if (!byBike.has(entry.number)) byBike.set(entry.number, []);
    byBike.get(entry.number).push(entry);
    highest.set(entry.session, Math.max(highest.get(entry.session) ?? 0, entry.laps.at(-1) ?? 0));
  }
  const offsets = new Map();
  let offset = 0;
  for (const [session, laps] of highest) {
    offsets.set(session, offset);
    offset += laps;
  }
  for (const list of byBike.values()) Object.freeze(list);
  return { byBike, offsets };
});

export function bikeEntries(view, number) {
  return sessionsOf(view.entries).byBike.get(number) ?? NO_ENTRIES;
}

// A bike's history over all its sessions: its entry's own with one session, else the
// sessions' histories one after the other (logic/stints.js mergeHistories), redone
// only when one of them changed.
const merged = new WeakMap();
export function bikeHistoryOf(view, number) {
  const entries = bikeEntries(view, number);
  if (entries.length <= 1) return entries.length ? historyOf(view, entries[0]) : null;
  const histories = entries.map((entry) => historyOf(view, entry));
  const { offsets } = sessionsOf(view.entries);
  const key = entries[entries.length - 1];
  const hit = merged.get(key);
  if (hit && hit.offsets === offsets && hit.histories.length === histories.length && hit.histories.every((history, i) => history === histories[i])) {
    return hit.result;
  }
  const result = mergeHistories(entries.map((entry, i) => ({ history: histories[i], session: entry.session, offset: offsets.get(entry.session) ?? 0 })));
  merged.set(key, { histories, offsets, result });
  return result;
}

export function bikeAnalysisOf(view, number, percent, exclude = true) {
  const history = bikeHistoryOf(view, number);
  return history ? analysisMemo(history, percent, exclude) : null;
}

// Every bike of the session at one threshold: [{entry, history, analysis}].
export function deriveSession(view, percent, exclude = true) {
  return view.entries.map((entry) => {
    const history = historyOf(view, entry);
    return { entry, history, analysis: analysisMemo(history, percent, exclude) };
  });
}
