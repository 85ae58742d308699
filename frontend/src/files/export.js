// Files the page writes: the session export (💾 Export, through the native save dialog),
// the CSV and text exports of other features (the same dialog, each with its own
// extension), the automatic session files of the sessions folder, and the window
// capture. Nothing says "saved" before the command has answered; "Annulé" is silent;
// any other failure is shown with the program's own text.
import { commands, isNativeAvailable } from '../core/bridge.js';
import { byId } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { runNativeAction } from '../core/native_action.js';
import { describeError, reportProblem } from '../core/problems.js';
import { raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { showToast } from '../core/toast.js';
import {
  exportDocument, isValidSessionName, sessionFileName, sessionStart, slugify, toCsv,
} from '../logic/session_files.js';
import './texts.js';

// Saves a text through the native save dialog under a suggested name, which keeps its
// own extension (the dialog lists JSON files but writes the name as given). Gives the
// promise of true once written, or undefined (cancelled, refused, failed: shown).
export function saveTextFile(content, defaultName, { key = `save:${defaultName}`, title = t('sf_saved') } = {}) {
  return runNativeAction(key, () => commands.saveJsonFile(content, defaultName), {
    done: () => showToast({ title, message: defaultName, kind: 'success' }),
    failureTitle: t('sf_save_failed'),
  });
}

// A table (rows of cells) as a CSV file for a spreadsheet; cells a spreadsheet would run
// as formulas are neutralised. `name` without extension.
export function saveCsvExport(rows, name) {
  return saveTextFile(toCsv(rows), `${slugify(name) || 'export'}.csv`);
}

export function saveTextExport(text, name) {
  return saveTextFile(String(text), `${slugify(name) || 'export'}.txt`);
}

// 💾 Export: the whole session with its race log, notes, fuel notes and pit events.
export function exportSession() {
  if (raceState.session() === 0) {
    showToast({ title: t('sf_export_failed'), message: t('sf_export_none'), kind: 'error' });
    return null;
  }
  const now = new Date();
  const snapshot = raceState.snapshot();
  const text = JSON.stringify(exportDocument(snapshot, now));
  const name = sessionFileName(snapshot.race, now);
  return runNativeAction('exportSession', () => commands.saveJsonFile(text, name), {
    done: () => showToast({ title: t('sf_export_done'), message: name, kind: 'success' }),
    failureTitle: t('sf_export_failed'),
  });
}

// Writes a session into the sessions folder (the national series' sessions as they end,
// and on close): named from its event, session and date, the name checked here first.
// Gives {ok, path} or {error}; a failure is shown and reported, unless quiet (a caller
// that retries tells the user itself, once).
export async function autoSaveSession(snapshot, when = new Date(), { quiet = false } = {}) {
  const document = exportDocument(snapshot, when);
  const name = sessionFileName(snapshot.race, sessionStart(document) ?? when);
  const fail = (message) => {
    if (quiet) return { error: message };
    reportProblem('files', `${t('sf_autosave_failed')} : ${message}`);
    showToast({ title: t('sf_autosave_failed'), message, kind: 'error' });
    return { error: message };
  };
  if (!isValidSessionName(name)) return fail(t('sf_autosave_refused', { name }));
  try {
    const path = await commands.autoSaveSnapshot(name, JSON.stringify(document));
    return { ok: true, path, name };
  } catch (error) {
    return fail(describeError(error));
  }
}

// The window captured to a PNG file the user names; the program answers true once
// written, and the page shows no path.
function captureScreenshot() {
  return runNativeAction('captureScreenshot', () => commands.captureWindow(), {
    done: () => showToast({ title: t('sf_capture_done'), kind: 'success' }),
    failureTitle: t('sf_capture_failed'),
  });
}

export function installExports() {
  byId('exportBtn')?.addEventListener('click', () => exportSession());
  const capture = byId('captureBtn');
  if (capture && isNativeAvailable()) capture.hidden = false;
  registerHandlers({ captureScreenshot });
}
