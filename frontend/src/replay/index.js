// Replay mode: the replay dialog (a session, one of the twelve speeds, a start time),
// the top bar's replay button that stops it (key R), the demonstration with its
// banner and watermark, the resume of the last session from the welcome screen, and the
// replay backup that lets a replay resume at its exact position after a restart.
// One playback runs at a time (replay/player.js); the demonstration never writes the
// backup and is never offered for resume.
import { commands, isNativeAvailable } from '../core/bridge.js';
import { onBeforeClose } from '../core/close_flush.js';
import { byId, el, fill, setText } from '../core/dom.js';
import { onLanguage, t } from '../core/i18n.js';
import { closeOverlay, isOverlayOpen, openOverlay } from '../core/overlay.js';
import { describeError, reportProblem } from '../core/problems.js';
import { raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { showToast } from '../core/toast.js';
import { isMainWindow } from '../core/window_kind.js';
import {
  DEFAULT_SPEED, DEMO_SPEED, REPLAY_SPEEDS, formatClock, parseStartTime, prepareReplayFile,
} from '../logic/replay.js';
import { toDocument } from '../logic/snapshot.js';
import { chosenFiles } from '../files/load.js';
import { loadedSessions, pickSessions } from '../files/sources.js';
import { hideWelcome, onGoHome } from '../welcome/index.js';
import { createBackupWriter, readBackup } from './backup.js';
import { createPlayer } from './player.js';
import './texts.js';

export const player = createPlayer();

const PICK = '__pick';

function toastFailure(title, message) {
  reportProblem('replay', `${title} : ${message}`);
  showToast({ title, message, kind: 'error' });
}

// ---- the replay backup -----------------------------------------------------------

let backupFailureShown = false;
const writer = createBackupWriter({
  save: (text) => commands.saveReplayBackup(text),
  failed: (error) => {
    const message = describeError(error);
    reportProblem('replay', `${t('rp_backup_failed')} : ${message}`);
    // Once per replay: a full disk would otherwise speak at every position write.
    if (!backupFailureShown) showToast({ title: t('rp_backup_failed'), message, kind: 'error' });
    backupFailureShown = true;
  },
});

// The last real replay of this run (or the backup's, after a restart), for resume.
let lastReplay = null;

player.subscribe((status, event) => {
  if (status?.feed === 'replay') {
    if (event === 'start') backupFailureShown = false;
    writer.hear(status, event);
    lastReplay = { replay: status.replay, position: status.position, speed: status.speed };
  }
  showReplayButton();
  showResume();
});

// ---- the dialog ------------------------------------------------------------------

// The sessions the dialog offers: the one shown, those loaded, those picked in it.
let picked = [];

function candidates() {
  const list = [];
  const status = player.status();
  if (status?.feed === 'replay') {
    list.push({ value: 'current', label: t('rp_current', { name: sessionName(status.replay.document) }), document: status.replay.document });
  } else if (raceState.session() > 0 && raceState.feed() !== 'demo' && raceState.view().passings > 0) {
    const snapshot = raceState.snapshot();
    list.push({ value: 'current', label: t('rp_current', { name: sessionName(snapshot) }), document: () => toDocument(snapshot) });
  }
  for (const entry of loadedSessions.get()) {
    list.push({ value: `loaded:${entry.id}`, label: t('rp_loaded', { name: entry.name }), document: entry.document });
  }
  for (const entry of picked) list.push({ value: `picked:${entry.id}`, label: entry.name, document: entry.document });
  return list;
}

function sessionName(document) {
  const race = document?.race ?? {};
  return [race.event_name, race.name || race.session_type].filter((part) => typeof part === 'string' && part).join(' — ') || '—';
}

function setStatus(text, error = false) {
  const status = byId('rmStatus');
  if (!status) return;
  setText(status, text);
  status.style.color = error ? 'var(--danger)' : '';
}

// The chosen session made ready, cached per document.
const prepared = new WeakMap();
function preparedOf(candidate) {
  const document = typeof candidate.document === 'function' ? candidate.document() : candidate.document;
  if (!prepared.has(document)) prepared.set(document, prepareReplayFile(document));
  return prepared.get(document);
}

function selected() {
  const value = byId('rmFile')?.value;
  return candidates().find((candidate) => candidate.value === value) ?? null;
}

function describeSelection() {
  const candidate = selected();
  if (!candidate) {
    setStatus(t('rp_none'));
    return;
  }
  const { replay, error } = preparedOf(candidate);
  if (error) setStatus(error, true);
  else setStatus(t('rp_info', { name: sessionName(replay.document), duration: formatClock(replay.end), passings: replay.count }));
}

function fillFiles(choose = null) {
  const select = byId('rmFile');
  if (!select) return;
  const list = candidates();
  const before = choose ?? select.value;
  // With no session to offer, the list stands on a line that says so: a list standing
  // on "Choisir un fichier…" itself would fire nothing when the user chose it.
  const none = list.length ? [] : [el('option', { value: '', text: t('rp_none') })];
  fill(select, ...none, ...list.map((candidate) => el('option', { value: candidate.value, text: candidate.label })),
    el('option', { value: PICK, text: t('rp_pick') }));
  select.value = list.some((candidate) => candidate.value === before) ? before : (list[0]?.value ?? '');
  describeSelection();
}

function fillSpeeds() {
  const host = byId('rmSpeedBtns');
  const field = byId('rmSpeed');
  if (!host || !field) return;
  const chosen = REPLAY_SPEEDS.includes(Number(field.value)) ? Number(field.value) : DEFAULT_SPEED;
  field.value = String(chosen);
  fill(host, ...REPLAY_SPEEDS.map((speed) => {
    const button = el('button', { class: ['ftbtn', speed === chosen ? 'on' : null], text: `x${speed}`, attrs: { type: 'button', 'data-speed': speed } });
    button.addEventListener('click', () => {
      field.value = String(speed);
      for (const other of host.children) other.classList.toggle('on', other === button);
    });
    return button;
  }));
}

async function pickInDialog() {
  setStatus(t('rp_reading'));
  const result = await pickSessions({ multiple: false });
  if (result.cancelled) {
    fillFiles(null);
    return;
  }
  if (result.error) {
    fillFiles(null);
    setStatus(result.error, true);
    return;
  }
  picked = [...picked, ...result.entries];
  fillFiles(`picked:${result.entries[0].id}`);
}

function openReplayModal(choose = null) {
  const modal = byId('replayModal');
  if (!modal) return;
  closeOverlay(byId('moreMenu'));
  fillSpeeds();
  fillFiles(choose);
  openOverlay(modal);
}

function closeReplayModal() {
  const modal = byId('replayModal');
  if (modal && isOverlayOpen(modal)) closeOverlay(modal);
}

function startReplay() {
  const candidate = selected();
  if (!candidate) {
    setStatus(t('rp_no_file'), true);
    return false;
  }
  const from = parseStartTime(byId('rmFrom')?.value ?? '');
  if (from.error) {
    setStatus(from.error, true);
    return false;
  }
  const { replay, error } = preparedOf(candidate);
  if (error) {
    setStatus(error, true);
    return false;
  }
  const speed = Number(byId('rmSpeed')?.value);
  const started = player.start(replay, { from: from.seconds, speed: REPLAY_SPEEDS.includes(speed) ? speed : DEFAULT_SPEED, feed: 'replay' });
  if (started.error) {
    setStatus(started.error, true);
    return false;
  }
  closeReplayModal();
  return true;
}

// "Rejouer en accéléré" of the open-file chooser: the replay dialog on the file chosen.
function fileChooserReplay() {
  const entries = chosenFiles();
  closeOverlay(byId('openFileModal'));
  if (!entries?.length) return;
  picked = [...picked, ...entries];
  openReplayModal(`picked:${entries[0].id}`);
}

// ---- the demonstration -------------------------------------------------------------

let demoReplay = null;
let demoPending = false;

async function startDemo() {
  if (demoPending) return false;
  demoPending = true;
  try {
    if (!demoReplay) {
      const text = await commands.loadDemoData();
      const ready = prepareReplayFile(text ? JSON.parse(text) : null);
      if (ready.error) throw new Error(ready.error);
      demoReplay = ready.replay;
    }
    const started = player.start(demoReplay, { from: 0, speed: DEMO_SPEED, feed: 'demo' });
    if (started.error) throw new Error(started.error);
    return true;
  } catch (error) {
    toastFailure(t('rp_demo_failed'), describeError(error));
    return false;
  } finally {
    demoPending = false;
  }
}

function launchDemoFromSettings() {
  closeOverlay(byId('settingsModal'));
  return startDemo();
}

// While the demonstration's session is shown: the striped banner across the top, which
// pushes the page down by its height, and the watermark.
function showDemoMarks() {
  const demo = raceState.feed() === 'demo';
  const root = document.documentElement;
  let banner = byId('demoBanner');
  let mark = byId('demoWatermark');
  if (!demo) {
    banner?.remove();
    mark?.remove();
    root.style.removeProperty('--topbanner-h');
    return;
  }
  if (!banner) {
    banner = el('div', { attrs: { id: 'demoBanner', role: 'status' } });
    mark = el('div', { attrs: { id: 'demoWatermark', 'aria-hidden': 'true' } });
    document.body.append(banner, mark);
  }
  setText(banner, t('rp_demo_banner'));
  setText(mark, t('rp_demo_mark'));
  root.style.setProperty('--topbanner-h', '26px');
}

// ---- the replay button (key R: the page's keyboard shortcuts click it) ----------

function showReplayButton() {
  const button = byId('replayBtn');
  if (!button) return;
  const playing = player.status()?.playing === true;
  if (button.hidden === playing) button.hidden = !playing;
  if (playing && button.textContent !== t('rp_btn_on')) setText(button, t('rp_btn_on'));
}

// ---- resume ----------------------------------------------------------------------

const FEED_TEXTS = { live: 'rp_feed_live', file: 'rp_feed_file', replay: 'rp_feed_replay' };

// After a restart, the live sources offer the session their backup holds when it is the
// one the settings follow: provider {describe() -> text or null, resume()}.
const liveResumes = [];

// Gives the function to call when what the provider offers changed.
export function offerLiveResume(provider) {
  liveResumes.push(provider);
  showResume();
  return () => showResume();
}

function liveResume() {
  for (const provider of liveResumes) {
    const text = provider.describe();
    if (text) return { kind: 'live', text, provider };
  }
  return null;
}

// What "Reprendre la dernière séance" takes up: the session in memory (never the
// demonstration), else the last real replay (this run's or the backup's), else the
// live session a backup holds.
function resumable() {
  const feed = raceState.feed();
  if (raceState.session() > 0 && feed !== null && feed !== 'demo') {
    const status = player.status();
    if (feed === 'replay' && status?.feed === 'replay') return { kind: 'replay-shown', status };
    return { kind: 'shown', feed };
  }
  return lastReplay ? { kind: 'replay', ...lastReplay } : liveResume();
}

function resumeText(what) {
  if (what.kind === 'live') return what.text;
  if (what.kind === 'shown') return t('rp_resume_session', { feed: t(FEED_TEXTS[what.feed]), name: sessionName(raceState.snapshot()) });
  const { replay, position } = what.kind === 'replay-shown' ? what.status : what;
  return t('rp_resume_replay', { name: sessionName(replay.document), position: formatClock(position), duration: formatClock(replay.end) });
}

function showResume() {
  const button = byId('welResumeBtn');
  if (!button) return;
  const what = document.body.classList.contains('wel-home') ? resumable() : null;
  if (button.hidden !== (what === null)) button.hidden = what === null;
  const meta = byId('welResumeMeta');
  if (what && meta && meta.textContent !== resumeText(what)) setText(meta, resumeText(what));
}

function resumeLastSession() {
  const what = resumable();
  if (!what) return false;
  if (what.kind === 'shown') {
    hideWelcome();
    return true;
  }
  if (what.kind === 'replay-shown') {
    hideWelcome();
    if (!what.status.playing) player.resume();
    return true;
  }
  if (what.kind === 'live') return what.provider.resume() !== false;
  const started = player.start(what.replay, { from: what.position, speed: what.speed, feed: 'replay' });
  if (started.error) toastFailure(t('rp_failed'), started.error);
  return !started.error;
}

async function readStoredBackup() {
  let text;
  try {
    text = await commands.loadReplayBackup();
  } catch (error) {
    reportProblem('replay', `load_replay_backup : ${describeError(error)}`);
    return;
  }
  const read = readBackup(text);
  if (read.error) {
    reportProblem('replay', `${t('rp_backup_refused')} (${read.error})`);
    return;
  }
  if (read.none || lastReplay) return;
  lastReplay = { replay: read.backup.replay, position: read.backup.position, speed: read.backup.speed };
  showResume();
}

// ---- start -------------------------------------------------------------------------

function install() {
  byId('replayBtn')?.addEventListener('click', () => player.stop());
  byId('rmFile')?.addEventListener('change', () => {
    if (byId('rmFile').value === PICK) pickInDialog().catch((error) => setStatus(describeError(error), true));
    else describeSelection();
  });
  raceState.subscribe(() => {
    showDemoMarks();
    showReplayButton();
    showResume();
  });
  new MutationObserver(showResume).observe(document.body, { attributes: true, attributeFilter: ['class'] });
  onLanguage(() => {
    showDemoMarks();
    showReplayButton();
    showResume();
  });
  const demoButton = byId('welDemoBtn');
  if (demoButton) demoButton.hidden = false;
  // The demonstration is not kept behind the welcome screen: it is started again.
  onGoHome(() => {
    if (raceState.feed() === 'demo' || player.status()?.feed === 'demo') player.end();
  });
  registerHandlers({
    openReplayModal: () => openReplayModal(), closeReplayModal, startReplay, fileChooserReplay, resumeLastSession,
    startDemoMode: startDemo, launchDemoFromSettings,
  });
  if (isMainWindow()) {
    onBeforeClose(() => writer.flush(player.status()));
    if (isNativeAvailable()) readStoredBackup();
  }
  showResume();
}

install();
