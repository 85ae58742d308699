// What the native side tells the page at start: the start-up warnings (handed out
// once, so asked once) and "storage-recovered" when a data file came back from its
// backup copy. Only the main window shows them; each becomes a toast, which waits
// for the terms gate to lift, and an entry of the problem buffer. The listener is
// in place before any feature loads a data file: this feature is imported first.
import { commands, isNativeAvailable, listen } from '../core/bridge.js';
import { describeError, reportProblem } from '../core/problems.js';
import { showToast } from '../core/toast.js';
import { isMainWindow } from '../core/window_kind.js';
import { t } from '../core/i18n.js';
import './texts.js';

function recovered(name) {
  const file = typeof name === 'string' && name ? name : '?';
  const message = t('start_recovered_text', { name: file });
  reportProblem('storage', `${t('start_recovered')} : ${message}`);
  showToast({ title: t('start_recovered'), message, kind: 'error', lifeMs: 15000 });
}

function warn(warning) {
  reportProblem('startup', String(warning));
  showToast({ title: t('start_warning'), message: String(warning), kind: 'error', lifeMs: 15000 });
}

export function startNotices() {
  listen('storage-recovered', recovered).catch((error) => {
    reportProblem('bridge', `storage-recovered : ${describeError(error)}`);
  });
  commands.startupWarnings().then((warnings) => warnings.forEach(warn), (error) => {
    // Outside the program there is nobody to ask.
    if (isNativeAvailable()) reportProblem('startup', `startup_warnings : ${describeError(error)}`);
  });
}

if (isMainWindow()) startNotices();
