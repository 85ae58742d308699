// The race log panel: quick entries ("Pluie", "Safety Car", …), a free note typed in the
// panel's own field, deletion by id and the text export. The log is a member of the
// session held, stamped with the session clock, so it needs a session. A detached
// journal writes nothing itself: it asks the main window, whose session every window
// follows, so an entry exists once whichever window it was typed in.
import { byId, el, fill, onReady } from '../core/dom.js';
import { onLanguage, t } from '../core/i18n.js';
import { reportProblem } from '../core/problems.js';
import { annotateSession, raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { sessionNow } from '../core/session_clock.js';
import { pageBatcher } from '../core/store.js';
import { showToast } from '../core/toast.js';
import { isMainWindow } from '../core/window_kind.js';
import { saveTextExport } from '../files/export.js';
import { formatClock } from '../logic/lap_time.js';
import { NOTE_ICON, idMaker, logEntries, logText, readEntry, withEntry, withoutEntry } from '../logic/race_log.js';
import { onWindowRequest, requestMain } from '../windows/feed.js';
import { isPanelOpen, onPanelOpen } from './state.js';

const makeId = idMaker();

function noSession() {
  showToast({ title: t('jr_not_saved'), message: t('jr_no_session'), kind: 'error' });
}

// The main window's writes; `entry` already checked. Gives true when written.
function writeEntry(entry) {
  if (raceState.session() === 0) return false;
  const snapshot = raceState.snapshot();
  const log = withEntry(snapshot.raceLog, entry, sessionNow(snapshot), makeId);
  if (!log) return false;
  const result = annotateSession({ raceLog: log });
  if (result.error) reportProblem('journal', `Entrée du journal non enregistrée : ${result.error}`, { loud: true });
  return !result.error;
}

function deleteEntry(id) {
  if (raceState.session() === 0) return false;
  const log = withoutEntry(raceState.snapshot().raceLog, id);
  if (!log) return false;
  const result = annotateSession({ raceLog: log });
  return !result.error;
}

function addEntry(fields) {
  const entry = readEntry(fields);
  if (!entry) return;
  if (raceState.session() === 0) {
    noSession();
    return;
  }
  if (isMainWindow()) writeEntry(entry);
  else requestMain({ kind: 'log-add', entry });
}

function jr(context) {
  const button = context?.element;
  const key = button?.dataset?.jrkey;
  const icon = button?.dataset?.jricon;
  if (!key || !icon) return;
  addEntry({ icon, key, text: t(key) });
}

function jrDelete(id) {
  if (typeof id !== 'string') return;
  if (isMainWindow()) deleteEntry(id);
  else requestMain({ kind: 'log-remove', id });
}

// ---- the free note: a field of the panel's own --------------------------------------

let noteRow = null;

function noteField() {
  if (noteRow) return noteRow;
  const input = el('input', { class: 'jr-note-input', attrs: { id: 'jrNoteInput', type: 'text', maxlength: '500', autocomplete: 'off' } });
  const ok = el('button', { class: 'jr-btn', attrs: { type: 'button', id: 'jrNoteOk' }, text: t('jr_note_add') });
  const cancel = el('button', { class: 'jr-btn', attrs: { type: 'button', id: 'jrNoteCancel' }, text: t('jr_note_cancel') });
  noteRow = el('div', { class: 'jr-note', hidden: true }, input, ok, cancel);
  const submit = () => {
    const text = input.value.trim();
    if (text) addEntry({ icon: NOTE_ICON, text });
    input.value = '';
    noteRow.hidden = true;
  };
  ok.addEventListener('click', submit);
  cancel.addEventListener('click', () => {
    input.value = '';
    noteRow.hidden = true;
  });
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      submit();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      cancel.click();
    }
  });
  byId('journalBody')?.querySelector('.journal-toolbar')?.after(noteRow);
  return noteRow;
}

function jrNote() {
  if (raceState.session() === 0) {
    noSession();
    return;
  }
  const row = noteField();
  row.hidden = false;
  row.querySelector('input')?.focus();
}

function exportJournal() {
  const snapshot = raceState.snapshot();
  const entries = logEntries(snapshot.raceLog);
  if (raceState.session() === 0 || !entries.length) {
    showToast({ title: t('jr_export_failed'), message: t(raceState.session() === 0 ? 'jr_no_session' : 'jr_empty'), kind: 'error' });
    return null;
  }
  const race = snapshot.race ?? {};
  const session = [race.event_name, race.name].filter((part) => typeof part === 'string' && part).join(' — ');
  return saveTextExport(logText(entries, { title: t('jr_export_title'), session }), `journal ${session || 'course'}`);
}

// ---- the list ----------------------------------------------------------------------

function drawList() {
  const list = byId('journalList');
  if (!list) return;
  const entries = [...logEntries(raceState.snapshot().raceLog)].sort((a, b) => (b.t ?? -Infinity) - (a.t ?? -Infinity));
  if (!entries.length) {
    fill(list, el('p', { class: 'float-empty', text: t(raceState.session() === 0 ? 'jr_no_session' : 'jr_empty') }));
    return;
  }
  fill(list, entries.map((entry) => el('div', { class: 'jr-entry', data: { id: entry.id } },
    el('span', { class: 'jr-time', text: entry.t === null ? '—' : formatClock(entry.t * 1000) }),
    el('span', { class: 'jr-icon', text: entry.icon }),
    el('span', { class: 'jr-text', text: entry.text }),
    el('button', {
      class: 'jr-del', attrs: { type: 'button', title: t('jr_delete'), 'data-act': `jrDelete:${JSON.stringify([entry.id])}` }, text: '✕',
    }))));
}

registerHandlers({ jr, jrNote, jrDelete, exportJournal });

// The main window acts for the detached journals.
onWindowRequest('log-add', (request) => writeEntry(request.entry));
onWindowRequest('log-remove', (request) => deleteEntry(request.id));

onPanelOpen((id, open) => {
  if (id === 'journalFloat' && open) drawList();
});
pageBatcher.onFlush((names) => {
  if ((names.has('race') || names.has('language')) && isPanelOpen('journalFloat')) drawList();
});
onLanguage(() => {
  if (!noteRow) return;
  noteRow.querySelector('#jrNoteOk').textContent = t('jr_note_add');
  noteRow.querySelector('#jrNoteCancel').textContent = t('jr_note_cancel');
});
onReady(() => {
  if (isPanelOpen('journalFloat')) drawList();
});

