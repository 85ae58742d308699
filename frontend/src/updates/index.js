// Updates: ⋯ ▸ "Vérifier les mises à jour" asks the native updater for an offer, the
// user confirms, the package downloads with its progress and the updater verifies and
// installs it; then the program starts again on the new build. A loaded live session is
// never ended for it: the install then waits for the program to close. The release
// notes are kept before installing and shown once, after the terms gate, by the new
// build. A build without an update key offers nothing and the menu entry stays hidden.
import { commands, isNativeAvailable, listen, plugin } from '../core/bridge.js';
import { onBeforeClose } from '../core/close_flush.js';
import { confirmBox } from '../core/confirm.js';
import { UPDATES_ENABLED } from '../core/deployment.js';
import { byId } from '../core/dom.js';
import { whenGateLifted } from '../core/gate.js';
import { registerTexts, t } from '../core/i18n.js';
import { describeError } from '../core/problems.js';
import { raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { defineSetting } from '../core/settings.js';
import { showToast } from '../core/toast.js';
import { isMainWindow } from '../core/window_kind.js';
import { UPDATE_TEXTS } from './texts.js';
import { progressTracker, releaseNotesToShow, validPendingNotes } from '../logic/update_flow.js';
import { showReleaseNotes } from './notes_dialog.js';

registerTexts('updates', UPDATE_TEXTS);

// The new version's notes, kept by the old build before it installs; and the version
// whose notes were last considered, so they show once.
const pendingNotes = defineSetting('updatePendingNotes', { default: null, kind: 'state', validate: validPendingNotes });
const lastVersion = defineSetting('updateLastVersion', { default: '', kind: 'state', validate: (v) => (typeof v === 'string' && v.length <= 64 ? v : undefined) });

export const PROGRESS_EVENT = 'updater-progress';

let busy = false;

// Whether a live session is loaded: its race may not be ended by a restart.
function liveSessionLoaded() {
  return raceState.feed() === 'live';
}


// userAsked: the menu's call (true) tells "up to date" too. The options are the test seams.
export async function checkForUpdates(userAsked = false, {
  enabled = UPDATES_ENABLED, native = plugin, confirm = confirmBox, toast = showToast, live = liveSessionLoaded,
  closeHook = onBeforeClose, listenTo = listen,
} = {}) {
  if (!enabled) return;
  if (busy) {
    if (userAsked) toast({ title: t('upd_busy'), kind: 'info' });
    return;
  }
  busy = true;
  try {
    let offer;
    try {
      offer = await native('updater', 'check', {});
    } catch (error) {
      toast({ title: t('upd_failed'), message: describeError(error), kind: 'error' });
      return;
    }
    if (offer === null || typeof offer !== 'object') {
      if (userAsked) toast({ title: t('upd_uptodate'), kind: 'success' });
      return;
    }
    const version = String(offer.version ?? '');
    const accepted = await confirm({
      title: t('upd_available_t'),
      message: t('upd_available', { version, current: String(offer.currentVersion ?? '') }),
      confirmLabel: t('upd_install'),
      cancelLabel: t('upd_later'),
    });
    if (!accepted) return;

    const tracker = progressTracker();
    // One toast, updated in place as the pieces arrive (shown again if it went).
    let progress = null;
    const tell = (line) => {
      const change = { title: t('upd_downloading', { version }), message: line };
      if (!progress?.update(change)) progress = toast({ ...change, kind: 'info', lifeMs: 8000 });
    };
    tell('…');
    const unlisten = await listenTo(PROGRESS_EVENT, (event) => {
      const line = tracker.take(event);
      if (line) tell(line);
    });
    let bytesRid;
    try {
      bytesRid = await native('updater', 'download', { rid: offer.rid, onEvent: PROGRESS_EVENT });
    } catch (error) {
      toast({ title: t('upd_failed'), message: describeError(error), kind: 'error' });
      return;
    } finally {
      unlisten();
    }
    const install = () => native('updater', 'install', { updateRid: offer.rid, bytesRid });
    // Kept before anything is installed: the new build shows them once.
    pendingNotes.set({ version, notes: typeof offer.body === 'string' ? offer.body : '' });
    if (live()) {
      closeHook(install);
      toast({ title: t('upd_at_close_t'), message: t('upd_at_close'), kind: 'info' });
      return;
    }
    try {
      await install();
    } catch (error) {
      pendingNotes.reset();
      toast({ title: t('upd_failed'), message: describeError(error), kind: 'error' });
      return;
    }
    await native('process', 'restart', {});
  } finally {
    busy = false;
  }
}

// Once the terms gate is down: the new build's notes, once.
async function showNotesOnce() {
  let running;
  try {
    running = await commands.appVersion();
  } catch {
    return;
  }
  const notes = releaseNotesToShow(pendingNotes.get(), lastVersion.get(), running);
  // Only a build that kept notes has anything to remember: a plain start writes nothing.
  if (pendingNotes.get() && lastVersion.get() !== running) lastVersion.set(running);
  if (pendingNotes.get() && pendingNotes.get().version === running) pendingNotes.reset();
  if (notes) showReleaseNotes(notes);
}

registerHandlers({ checkForUpdates: (userAsked) => checkForUpdates(userAsked === true) });

if (globalThis.document && isMainWindow()) {
  whenGateLifted(() => {
    const button = byId('updateBtn');
    if (button && UPDATES_ENABLED && isNativeAvailable()) button.hidden = false;
    if (isNativeAvailable()) showNotesOnce();
  });
}
