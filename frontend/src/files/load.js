// Opening sessions as frozen snapshots: "Charger données" (the page's file input, JSON
// and CSV, several at once), the welcome screen's "Ouvrir un fichier" with its choice
// between showing and replaying, and "snapshot.json" beside the program (the Live
// button's fallback). Every file is checked before the session shown changes; several
// files are all or nothing. The snapshot badge beside the race state tells a frozen
// session and when it was taken.
import { commands } from '../core/bridge.js';
import { byId, el, fill, setText } from '../core/dom.js';
import { currentLanguage, onLanguage, t } from '../core/i18n.js';
import { closeOverlay, openOverlay } from '../core/overlay.js';
import { describeError, reportProblem } from '../core/problems.js';
import { claimSession, raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { showToast } from '../core/toast.js';
import { chooseShown, mergeShown, snapshotTime } from '../logic/session_files.js';
import { addLoaded, checkFiles, distinctEntries, pickSessions, readFiles } from './sources.js';
import './texts.js';

function refuse(message) {
  reportProblem('files', `${t('sf_load_refused')} : ${message}`);
  showToast({ title: t('sf_load_refused'), message, kind: 'error' });
}

// The date and time the frozen session shown was taken, for its badge.
let frozenAt = null;

// Loads checked entries: all join the loaded stack; the session shown is the lead and
// the files of its kind and event, merged. claim: the one taken when the user asked,
// when reading took a while (a newer action then wins). Gives true once loaded.
export function loadEntries(picked, claim = claimSession('file')) {
  // The same file picked twice is one session, not two stacked on each other.
  const entries = distinctEntries(picked);
  if (!entries.length) return false;
  const { shown } = chooseShown(entries);
  const chosen = shown.map((index) => entries[index]);
  const document = mergeShown(chosen);
  const result = claim.load(document);
  if (result.error) {
    if (!result.stale) refuse(result.error);
    return false;
  }
  frozenAt = snapshotTime(chosen[0].document);
  addLoaded(entries);
  if (entries.length > 1) showToast({ title: t('sf_loaded'), message: t('sf_loaded_many', { count: entries.length, shown: chosen.length }), kind: 'success' });
  return true;
}

function loadChecked(checked, claim) {
  if (checked.cancelled) return false;
  if (checked.error) {
    refuse(checked.error);
    return false;
  }
  return loadEntries(checked.entries, claim);
}

// "Charger données": the file input, JSON and CSV.
async function loadFromInput(files) {
  if (!files.length) return;
  loadChecked(checkFiles(await readFiles(files)));
}

// The file chosen on the welcome screen, waiting for "show" or "replay".
let chosenEntries = null;

export function chosenFiles() {
  return chosenEntries;
}

// A chosen file as the choice names it: its file name where the page knows it, and
// the session it holds.
function describeEntry(entry) {
  const race = entry.document.race ?? {};
  const session = [race.event_name, race.name || race.session_type].filter((part) => typeof part === 'string' && part).join(' — ');
  // Without a file name (the native dialog gives the contents only) the entry is named
  // after the session, which is then said once.
  return session.includes(entry.name) ? session : [entry.name, session].filter(Boolean).join(' · ');
}

async function openFileChooser() {
  const picked = await pickSessions({ multiple: true });
  if (picked.cancelled) return;
  if (picked.error) {
    refuse(picked.error);
    return;
  }
  chosenEntries = picked.entries;
  const names = byId('ofFiles');
  if (names) fill(names, picked.entries.map((entry) => el('li', { text: describeEntry(entry) })));
  const modal = byId('openFileModal');
  if (modal) openOverlay(modal, { onClose: () => { chosenEntries = null; } });
}

function closeFileChooser() {
  const modal = byId('openFileModal');
  if (modal) closeOverlay(modal);
}

function fileChooserLoad() {
  const entries = chosenEntries;
  closeFileChooser();
  if (entries) loadEntries(entries);
}

// The Live button's fallback when no event session is chosen: "snapshot.json" beside
// the program, read by the native side and checked here like any file. The claim is
// taken at the press, so a file opened while the program reads it wins.
export async function refreshFromSnapshotFile() {
  const claim = claimSession('file');
  let value;
  try {
    value = await commands.readSnapshot();
  } catch (error) {
    const message = describeError(error);
    reportProblem('files', `${t('sf_snapshot_failed')} : ${message}`);
    showToast({ title: t('sf_snapshot_failed'), message, kind: 'error' });
    return false;
  }
  return loadChecked(checkFiles([{ name: 'snapshot.json', value }]), claim);
}

// The badge beside the race state while a frozen session is shown.
function snapshotBadge() {
  let badge = byId('snapBadge');
  if (!badge) {
    const anchor = byId('liveSrcBadge');
    if (!anchor) return null;
    badge = el('span', { class: 'live-src-badge', attrs: { id: 'snapBadge' }, hidden: true });
    anchor.after(badge);
  }
  return badge;
}

function showSnapshotBadge() {
  const badge = snapshotBadge();
  if (!badge) return;
  const frozen = raceState.feed() === 'file';
  badge.hidden = !frozen;
  if (!frozen) return;
  const date = frozenAt ? frozenAt.toLocaleString(currentLanguage() === 'en' ? 'en-GB' : 'fr-FR', {
    day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit',
  }) : null;
  setText(badge, date ? t('sf_snapshot', { date }) : t('sf_snapshot_nodate'));
}

export function installLoading() {
  const input = byId('fileInput');
  input?.addEventListener('change', () => {
    const files = [...input.files];
    input.value = '';
    loadFromInput(files).catch((error) => refuse(describeError(error)));
  });
  byId('loadBtn')?.addEventListener('click', () => {
    closeOverlay(byId('moreMenu'));
    input?.click();
  });
  raceState.subscribe(showSnapshotBadge);
  onLanguage(showSnapshotBadge);
  registerHandlers({ openFileChooser, closeFileChooser, fileChooserLoad, refreshSnapshotFile: refreshFromSnapshotFile });
}
