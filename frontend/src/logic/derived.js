// The derived data of the race state, memoised per bike: a bike's stints and stops are
// recomputed only when its entry (its version) or the flag history changed, its
// statistics only when those or the threshold changed.
import { bikeAnalysis } from './clean_laps.js';
import { memoPerKey } from './memo.js';
import { bikeHistory } from './stints.js';

const NO_HISTORY = Object.freeze([]);

// The flags column lives as long as the session's data, so it tells sessions apart.
const historyMemo = memoPerKey((entry, flags, flagHistory, cols) => bikeHistory(entry, cols, flags, flagHistory), 2);
const analysisMemo = memoPerKey((history, percent, exclude) => bikeAnalysis(history, percent, exclude));

export function historyOf(view, entry) {
  return historyMemo(entry, view.flags, view.snapshot.flagHistory ?? NO_HISTORY, view.snapshot.cols);
}

export function analysisOf(view, entry, percent, exclude = true) {
  return analysisMemo(historyOf(view, entry), percent, exclude);
}

// Every bike of the session at one threshold: [{entry, history, analysis}].
export function deriveSession(view, percent, exclude = true) {
  return view.entries.map((entry) => {
    const history = historyOf(view, entry);
    return { entry, history, analysis: analysisMemo(history, percent, exclude) };
  });
}
