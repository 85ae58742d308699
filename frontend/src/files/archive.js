// The race archive: the race shown archived into "races_archive.json" (load_archive,
// save_archive), the archive exported and imported as a file, and the year-on-year
// comparison drawn in #archivesWrap. A damaged archive is never written over: the
// native side answers its backup copy when it has one, and otherwise the error is shown.
import { commands } from '../core/bridge.js';
import { byId, el, fill, setText } from '../core/dom.js';
import { closeOverlay, openOverlay } from '../core/overlay.js';
import { onLanguage, t } from '../core/i18n.js';
import { runNativeAction } from '../core/native_action.js';
import { describeError, reportProblem } from '../core/problems.js';
import { raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { showToast } from '../core/toast.js';
import { archiveEntry, checkArchive, compareRaces, mergeArchives, readArchive, withRace } from '../logic/archive.js';
import { formatLapTime } from '../logic/lap_time.js';
import { rankBikes } from '../logic/ranking.js';
import { fileStamp } from '../logic/session_files.js';
import { saveTextFile } from './export.js';
import { pickJsonValue } from './sources.js';
import './texts.js';

function fail(title, message) {
  reportProblem('archive', `${title} : ${message}`);
  showToast({ title, message, kind: 'error' });
}

async function loadArchive() {
  try {
    const read = readArchive(await commands.loadArchive());
    if (read.error) fail(t('ar_failed'), read.error);
    return read.archive ?? null;
  } catch (error) {
    fail(t('ar_failed'), describeError(error));
    return null;
  }
}

function saveArchive(archive, doneTitle) {
  return runNativeAction('saveArchive', () => commands.saveArchive(JSON.stringify(archive)), {
    done: () => {
      showToast({ title: doneTitle, kind: 'success' });
      if (dialog?.classList.contains('open')) render(archive);
    },
    failureTitle: t('ar_failed'),
  });
}

async function archiveRace() {
  if (raceState.session() === 0) {
    fail(t('ar_failed'), t('ar_no_race'));
    return;
  }
  const view = raceState.view();
  const entry = archiveEntry(view.snapshot, rankBikes(view));
  const archive = await loadArchive();
  if (archive) await saveArchive(withRace(archive, entry), t('ar_done'));
}

function exportArchive() {
  loadArchive().then((archive) => {
    if (archive) saveTextFile(JSON.stringify(archive), `qiro-vantor-archives-${fileStamp(new Date()).slice(0, 10)}.json`);
  });
}

async function importArchive() {
  const picked = await pickJsonValue();
  if (picked.cancelled) return;
  const checked = picked.error ? picked : checkArchive(picked.value);
  if (checked.error) {
    fail(t('ar_import_failed'), checked.error);
    return;
  }
  const archive = await loadArchive();
  if (archive) await saveArchive(mergeArchives(archive, checked.archive), t('ar_imported'));
}

const signed = (value, digits = 0) => (value === null ? '—' : `${value > 0 ? '+' : ''}${value.toFixed(digits)}`);
// Better in green, worse in red.
const deltaStyle = (value, lowerIsBetter = true) => (value === null || value === 0 ? {} : { color: (value < 0) === lowerIsBetter ? 'var(--go)' : 'var(--danger)' });

function raceLabel(race) {
  return `${race.year ?? '—'} · ${race.event}${race.session ? ` — ${race.session}` : ''}`;
}

// The comparison of two archived races: by default the latest race and the one before
// it of the same event.
function render(archive, choice = null) {
  const wrap = byId('archivesWrap');
  if (!wrap) return;
  const { races } = archive;
  const later = races.find((race) => race.key === choice?.later) ?? races.at(-1) ?? null;
  const sameEvent = races.filter((race) => race !== later && later && race.event === later.event);
  const earlier = races.find((race) => race.key === choice?.earlier) ?? sameEvent.at(-1) ?? races.find((race) => race !== later) ?? null;
  const select = (chosen, role) => {
    const field = el('select', { class: 'modal-field', style: { width: 'auto', flex: '1 1 240px' } }, races.map((race) => el('option', { value: race.key, text: raceLabel(race), selected: race === chosen })));
    field.addEventListener('change', () => render(archive, { ...{ earlier: earlier?.key, later: later?.key }, [role]: field.value }));
    return field;
  };
  const button = (label, action) => {
    const node = el('button', { class: 'mbtn', text: label, attrs: { type: 'button' } });
    node.addEventListener('click', action);
    return node;
  };
  const row = { display: 'flex', 'flex-wrap': 'wrap', gap: '6px', 'align-items': 'center', 'margin-bottom': '8px' };
  const head = el('div', { class: 'opts', style: { display: 'block' } },
    el('div', { style: row }, button(t('ar_add'), archiveRace), button(t('ar_export'), exportArchive), button(t('ar_import'), importArchive)),
    races.length ? el('div', { style: row }, select(earlier, 'earlier'), races.length > 1 ? el('span', { text: '→' }) : null,
      races.length > 1 ? select(later, 'later') : null) : null);
  let body;
  if (races.length < 2 || !earlier || !later) {
    body = el('p', { class: 'view-note', text: t('ar_need_two') });
  } else {
    const rows = compareRaces(earlier, later);
    body = rows.length ? el('table', { class: 'vt' },
      el('thead', {}, el('tr', {}, [t('ar_col_team'), t('ar_col_cat'), t('ar_col_pos'), 'Δ', t('ar_col_laps'), 'Δ', t('ar_col_best'), 'Δ'].map((label) => el('th', { text: label })))),
      el('tbody', {}, rows.map((row) => el('tr', {},
        el('td', { text: row.team }), el('td', { text: row.cat }),
        el('td', { text: `${row.before.pos ?? '—'} → ${row.after.pos ?? '—'}` }),
        el('td', { style: deltaStyle(row.pos), text: signed(row.pos) }),
        el('td', { text: `${row.before.laps ?? '—'} → ${row.after.laps ?? '—'}` }),
        el('td', { style: deltaStyle(row.laps, false), text: signed(row.laps) }),
        el('td', { text: row.after.bestLap === null ? '—' : formatLapTime(Math.round(row.after.bestLap * 1000)) }),
        el('td', { style: deltaStyle(row.bestLap), text: signed(row.bestLap, 3) })))))
      : el('p', { class: 'view-note', text: t('ar_no_common') });
  }
  fill(wrap, head, body);
}

// The comparison opens in a dialog of its own that holds #archivesWrap (moved out of
// the analysis column once: the archive has no tab there, and the column's switcher
// shows and hides the views' containers at every batch).
let dialog = null;

function archiveDialog() {
  if (dialog) return dialog;
  const wrap = byId('archivesWrap');
  if (!wrap) return null;
  const close = el('button', { class: 'mbtn', text: t('ar_close'), attrs: { type: 'button' }, data: { i18n: 'ar_close' } });
  close.addEventListener('click', () => closeOverlay(dialog));
  dialog = el('div', { class: 'modal-overlay', attrs: { id: 'archivesModal', role: 'dialog', 'aria-modal': 'true' } },
    el('div', { class: 'modal', style: { width: 'min(920px, 100%)' } },
      el('h3', { class: 'modal-title', text: t('ar_title'), data: { i18n: 'ar_title' } }),
      wrap,
      el('div', { class: 'modal-actions' }, el('span', { class: 'modal-actions-gap' }), close)));
  dialog.addEventListener('click', (event) => {
    if (event.target === dialog) closeOverlay(dialog);
  });
  document.body.append(dialog);
  return dialog;
}

async function openArchives() {
  closeOverlay(byId('moreMenu'));
  const archive = await loadArchive();
  const box = archive ? archiveDialog() : null;
  if (!box) return;
  render(archive);
  byId('archivesWrap').hidden = false;
  openOverlay(box);
}

// The ⋯ menu's entry, after "Rejouer un fichier" in the group "Données": the page's
// markup has none, the comparison having no tab of its own.
function addMenuEntry() {
  const after = byId('replayMenuBtn');
  if (!after || byId('archivesBtn')) return;
  const label = el('span', { text: t('ar_menu') });
  const button = el('button', { class: 'mm-item', attrs: { id: 'archivesBtn', type: 'button' } }, '🗄 ', label);
  button.addEventListener('click', () => {
    openArchives().catch((error) => fail(t('ar_failed'), describeError(error)));
  });
  after.after(button);
  onLanguage(() => setText(label, t('ar_menu')));
}

export function installArchive() {
  registerHandlers({ openArchives, archiveRace, exportArchive, importArchive });
  addMenuEntry();
}
