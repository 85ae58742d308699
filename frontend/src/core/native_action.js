// Native file dialogs cannot be withdrawn once shown, so each button starts at most
// one: a click while its dialog is pending does nothing. Closing the dialog ("Annulé")
// is the user's choice and stays silent; any other failure is shown with the native
// side's own text; success is reported only once the command has answered.
import { isCancelled } from './bridge.js';
import { describeError, reportProblem } from './problems.js';
import { showToast } from './toast.js';

const pending = new Set();

export function isActionPending(key) {
  return pending.has(key);
}

// key: what may have one dialog open (the button's name); start(): the command's promise.
// done(result) runs on success; failed(message) on a failure other than a cancel
// (by default an error toast titled failureTitle). Gives the promise, or null when
// the key was already pending.
export function runNativeAction(key, start, { done = null, failed = null, failureTitle = 'Échec' } = {}) {
  if (pending.has(key)) return null;
  pending.add(key);
  let running;
  try {
    running = Promise.resolve(start());
  } catch (error) {
    running = Promise.reject(error);
  }
  return running.then(
    (result) => {
      pending.delete(key);
      done?.(result);
      return result;
    },
    (error) => {
      pending.delete(key);
      if (isCancelled(error)) return undefined;
      const message = describeError(error);
      reportProblem('native', `${failureTitle} : ${message}`);
      if (failed) failed(message);
      else showToast({ title: failureTitle, message, kind: 'error' });
      return undefined;
    },
  );
}
