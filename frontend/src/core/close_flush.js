// What must be written before the program closes. The native side runs the page's
// `_flushBeforeClose` when the main window is closing and before an exit or a restart,
// and waits for its promise (a few seconds at most): each feature that holds something
// worth keeping (the replay's position, a live session's file) registers a flush here.
import { describeError, reportProblem } from './problems.js';

const flushes = new Set();

// flush(): a promise that settles once the feature's writes have answered. Gives the
// function that takes it back.
export function onBeforeClose(flush) {
  flushes.add(flush);
  return () => flushes.delete(flush);
}

// Runs every flush at once and resolves when all have settled; a failure is reported,
// never thrown, so one feature cannot keep another's save from finishing.
export async function flushBeforeClose() {
  const results = await Promise.allSettled([...flushes].map((flush) => Promise.resolve().then(flush)));
  for (const result of results) {
    if (result.status === 'rejected') reportProblem('close', `Sauvegarde avant fermeture : ${describeError(result.reason)}`);
  }
  return true;
}
