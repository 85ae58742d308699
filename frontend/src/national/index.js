// The national series' live sources in the page: the Live button with a national
// source chosen, the source badge and the health indicator, every bike selected, the
// race workspace alone offered, the sessions saved into the sessions folder, and the
// live backup that lets a restart carry on the same session. The feed is feed.js, the
// reading of a page classification.js and logic/national_timing.js.
//
// A national session is saved when it ends: when the feed passes to the next one, on
// Stop, before the program closes, and before a file, a replay, the demonstration or
// another source replaces it (the race state tells before it replaces anything). A save
// that fails keeps the session in memory; it is tried again at every refresh and at the
// close, and the user is told once.
//
// Only the main window fetches: a secondary window shows what the main window has.
import { commands, isNativeAvailable } from '../core/bridge.js';
import { onBeforeClose } from '../core/close_flush.js';
import { NATIONAL_ORIGINS } from '../core/deployment.js';
import { byId, onReady, setText } from '../core/dom.js';
import { onLanguage, t } from '../core/i18n.js';
import { selectionActions } from '../core/page_state.js';
import { reportProblem } from '../core/problems.js';
import { claimSession, onBeforeReplace, raceState } from '../core/race_state.js';
import { callHandler } from '../core/registry.js';
import { showToast } from '../core/toast.js';
import { isMainWindow } from '../core/window_kind.js';
import { autoSaveSession } from '../files/export.js';
import { activeSpace, restrictSpaces } from '../layout/index.js';
import { SERIES } from '../logic/national_timing.js';
import { checkSessionFile } from '../logic/session_files.js';
import { toDocument } from '../logic/snapshot.js';
import { backedUpLiveSession, followLiveSession, keepLiveMembers, keptLiveMembers } from '../notes/index.js';
import { offerLiveResume } from '../replay/index.js';
import { showWelcome } from '../welcome/index.js';
import { liveSource } from '../settings/values.js';
import { outlineOf, parsePage } from './classification.js';
import { createNationalFeed } from './feed.js';
import './texts.js';

const main = isMainWindow();
const isSeries = (source) => Object.hasOwn(SERIES, String(source ?? ''));

// The feed's cadence; the tests' fixture page shortens it.
const feedOptions = {};
export function setNationalFeedOptions(options) {
  Object.assign(feedOptions, options);
}

// ---- saving the sessions that end ---------------------------------------------------------

// Sessions waiting for their file: {key, session, snapshot, told}. A key is the load
// and its passings: the same session saved again with nothing new is not written twice.
let unsaved = [];
const saved = new Set();
let saving = null;

function keepToSave(view, session) {
  if (!isSeries(view.snapshot.source) || view.passings === 0) return;
  const key = `${session}:${view.passings}`;
  if (saved.has(key) || unsaved.some((entry) => entry.key === key)) return;
  // A later state of the same session supersedes an earlier one still waiting.
  const earlier = unsaved.find((entry) => entry.session === session);
  unsaved = unsaved.filter((entry) => entry.session !== session);
  unsaved.push({ key, session, snapshot: view.snapshot, told: earlier?.told ?? false });
}

export function saveEndedSessions() {
  if (saving) return saving.then(() => (unsaved.length ? saveEndedSessions() : undefined));
  if (!unsaved.length) return Promise.resolve();
  saving = (async () => {
    for (const entry of [...unsaved]) {
      const result = await autoSaveSession(entry.snapshot, new Date(), { quiet: true });
      if (result.ok) {
        unsaved = unsaved.filter((item) => item !== entry);
        saved.add(entry.key);
        if (entry.told) showToast({ title: t('nat_saved_late'), message: t('nat_saved_late_text', { name: result.name }), kind: 'success' });
      } else if (!entry.told) {
        entry.told = true;
        reportProblem('national', `${t('nat_save_failed')} : ${result.error}`);
        showToast({ title: t('nat_save_failed'), message: t('nat_save_failed_text', { error: result.error }), kind: 'error' });
      }
    }
  })().finally(() => {
    saving = null;
  });
  return saving;
}

function saveShown() {
  if (raceState.feed() !== 'live' || !isSeries(raceState.snapshot().source)) return Promise.resolve();
  keepToSave(raceState.view(), raceState.session());
  return saveEndedSessions();
}

// ---- the live backup ----------------------------------------------------------------------

const backup = {
  async load(identity) {
    const kept = await keptLiveMembers(identity, ['nationalSession']);
    const held = kept?.nationalSession;
    if (!held) return null;
    const checked = checkSessionFile(held.document);
    if (checked.error) {
      reportProblem('national', `Sauvegarde du direct refusée : ${checked.error}`);
      return null;
    }
    const document = checked.document;
    // The messages were shown before the restart: they come back read.
    if (Array.isArray(document.raceControl)) document.raceControl = document.raceControl.map((message) => ({ ...message, read: true }));
    return { tracker: held.tracker, document };
  },
  keep(identity, { tracker }) {
    keepLiveMembers(identity, { nationalSession: { tracker, document: toDocument(raceState.snapshot()) } });
  },
};

// ---- the feeds ------------------------------------------------------------------------------

const feeds = new Map();
let failureShown = false;

async function fetchPage(url) {
  return commands.fetchUrl(url);
}

function feedOf(series) {
  if (!main || !isSeries(series)) return null;
  if (!feeds.has(series)) {
    feeds.set(series, createNationalFeed({
      series,
      url: `${NATIONAL_ORIGINS[series]}${SERIES[series].path}`,
      fetchPage,
      outline: (html) => outlineOf(parsePage(html)),
      claimSession: () => claimSession('live'),
      readState: () => ({ view: raceState.view(), session: raceState.session() }),
      backup,
      onStatus: showStatus,
      onSession: (identity) => followLiveSession(identity),
      onNewBikes: (numbers) => selectionActions.selectAutomatically(numbers),
      onAnswer: () => {
        if (unsaved.length) saveEndedSessions();
      },
      ...feedOptions,
    }));
  }
  return feeds.get(series);
}

function running() {
  for (const feed of feeds.values()) if (feed.running()) return feed;
  return null;
}

const HEALTH_CLASSES = { ok: 'health-ok', err: 'health-bad' };

function showStatus(status) {
  if (status.phase !== 'off' && status.series !== liveSource.get()) return;
  const on = status.phase !== 'off';
  byId('liveBtn')?.classList.toggle('on', on);
  const badge = byId('liveSrcBadge');
  if (badge) {
    setText(badge, t(`nat_badge_${status.series}`));
    badge.hidden = !on;
  }
  const health = byId('liveHealth');
  if (health) {
    health.hidden = !on;
    for (const name of Object.values(HEALTH_CLASSES)) health.classList.toggle(name, HEALTH_CLASSES[status.health] === name);
    setText(byId('healthTxt'), status.health ? t(`live_health_${status.health}`) : t('live_health_wait'));
  }
  if (status.health === 'err' && !failureShown) {
    failureShown = true;
    reportProblem('national', `${t('nat_unavailable')} : ${status.error}`);
    showToast({ title: t('nat_unavailable'), message: t('nat_unavailable_text', { error: status.error }), kind: 'error' });
  } else if (status.health === 'ok') failureShown = false;
}

// The Live button with a national source chosen: starts, or stops and saves.
export function pressNationalLive() {
  const live = running();
  if (live) {
    live.stop();
    saveShown();
    return;
  }
  const feed = feedOf(liveSource.get());
  if (!feed) return;
  failureShown = false;
  feed.start();
}

// ---- the interface of a national session ----------------------------------------------------

const HIDDEN_SPACES = ['spaceBtnDash', 'spaceBtnStock'];

const nationalShown = () => isSeries(liveSource.get()) || (raceState.session() > 0 && isSeries(raceState.snapshot().source));
// Nothing opens the dashboard or the stock meanwhile: a profile, the palette, a restart.
restrictSpaces((space) => (nationalShown() && (space === 'dash' || space === 'stock') ? 'course' : space));

// Only the race workspace with a national source: its data fill nothing else.
function offerSpaces() {
  const national = nationalShown();
  for (const id of HIDDEN_SPACES) {
    const button = byId(id);
    if (button && button.hidden !== national) button.hidden = national;
  }
  if (national && (activeSpace() === 'dash' || activeSpace() === 'stock')) {
    // Opening a workspace ends the welcome screen; this is no choice of the user's.
    const home = document.body.classList.contains('wel-home');
    callHandler('switchSpace', ['course']);
    if (home) showWelcome();
  }
}

if (main) {
  onBeforeReplace(({ view, feed, session }) => {
    if (feed !== 'live' || !isSeries(view.snapshot.source)) return;
    keepToSave(view, session);
    saveEndedSessions();
  });
  onBeforeClose(() => {
    running()?.stop();
    return saveShown();
  });
  raceState.subscribe(() => {
    for (const feed of feeds.values()) feed.checkOwner();
  });
  liveSource.subscribe((source) => {
    const live = running();
    if (live && live.status().series !== source) {
      live.stop();
      saveShown();
    }
  });
}

liveSource.subscribe(offerSpaces);
raceState.subscribe(offerSpaces);
onReady(offerSpaces);
onLanguage(() => {
  const live = running();
  if (live) showStatus(live.status());
});

// After a restart the welcome screen offers the session of the chosen series that the
// live backup holds: Live carries on with it when the site still shows it.
let resumeOffer = null;

async function findResumeOffer() {
  resumeOffer = null;
  if (!main || !isNativeAvailable() || !isSeries(liveSource.get())) return;
  const held = await backedUpLiveSession();
  if (!held || held.identity.source !== liveSource.get() || !held.members.includes('nationalSession')) return;
  resumeOffer = { series: held.identity.source, name: `${held.identity.event} (${held.identity.session})` };
  resumeChanged();
}

const resumeChanged = offerLiveResume({
  describe: () => (resumeOffer && !running() && raceState.session() === 0
    ? t('nat_resume', { series: t(`nat_badge_${resumeOffer.series}`), name: resumeOffer.name }) : null),
  resume: () => {
    if (!resumeOffer || running()) return false;
    pressNationalLive();
    return true;
  },
});

if (main) {
  findResumeOffer();
  liveSource.subscribe(() => findResumeOffer());
}
