// The championship's live source in the page: the Live button, the health indicator
// and the source badge of the top bar, the welcome screen's event and session lists,
// and the event catalogue the settings dialog reads. The feed itself is feed.js; the
// contract of the timing API is docs/timing_api.md.
//
// Only the main window ever talks to the timing API: a secondary window (the mirror,
// a detached panel) shows what the main window receives, so this module builds no
// feed, no catalogue and no request there, whatever its buttons say.
import { isNativeAvailable } from '../core/bridge.js';
import { TIMING_API_ORIGIN } from '../core/deployment.js';
import { byId, el, fill, onReady, setText } from '../core/dom.js';
import { provideEventCatalogue, listEvents, listSessions } from '../core/event_catalogue.js';
import { onLanguage, t } from '../core/i18n.js';
import { describeError, reportProblem } from '../core/problems.js';
import { claimSession, raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { driveSessionClock } from '../core/session_clock.js';
import { showToast } from '../core/toast.js';
import { isMainWindow } from '../core/window_kind.js';
import { refreshFromSnapshotFile } from '../files/load.js';
import { readLiveContext } from '../logic/live_backup.js';
import { eventsPath, readEvents, readSessions, sessionsPath } from '../logic/timing_api.js';
import { pressNationalLive } from '../national/index.js';
import { backedUpLiveSession, keepLiveMembers, keptLiveMembers } from '../notes/index.js';
import { offerLiveResume } from '../replay/index.js';
import { apiKey, liveEvent, liveSession, liveSource } from '../settings/values.js';
import { dressSelect, refreshDropDown } from './drop_down.js';
import { createLiveFeed } from './feed.js';
import { createTimingClient, TimingError } from './timing_client.js';
import './texts.js';

const LIST_TIMEOUT_MS = 15000;
const main = isMainWindow();

// The feed's cadence and limits; the tests' fixture page shortens them.
const feedOptions = {};
export function setLiveFeedOptions(options) {
  Object.assign(feedOptions, options);
}

const client = createTimingClient({ origin: TIMING_API_ORIGIN, key: () => apiKey.get() });

// One list request with its time limit, for a given key (the settings dialog may ask
// with the key it holds).
async function askList(key, path, read) {
  const request = createTimingClient({ origin: TIMING_API_ORIGIN, key: () => key });
  const answer = await request(path, { signal: AbortSignal.timeout(LIST_TIMEOUT_MS) }).catch((error) => {
    if (error instanceof TimingError && error.kind === 'aborted') throw new TimingError('Chronométrage trop lent : délai de réponse dépassé', 'timeout');
    throw error;
  });
  const entries = read(answer);
  if (!entries) throw new TimingError('Liste inattendue du chronométrage', 'answer');
  return entries;
}

let feed = null;
// Where the last start was asked: its status line shows how it went.
let origin = 'bar';

// The championship session a target names, as the live backup knows it.
const backupIdentity = (target) => ({ source: 'ewc', event: String(target.event), session: String(target.session) });

function feedOf() {
  if (!main) return null;
  if (!feed) {
    feed = createLiveFeed({
      request: client,
      claimSession: () => claimSession('live'),
      readState: () => ({ view: raceState.view(), session: raceState.session() }),
      onStatus: showStatus,
      onNotice: showNotice,
      restoreContext: async (target) => readLiveContext((await keptLiveMembers(backupIdentity(target), ['liveContext']))?.liveContext),
      keepContext: (target, context) => keepLiveMembers(backupIdentity(target), { liveContext: { messages: context.messages, flags: context.flags } }),
      ...feedOptions,
    });
  }
  return feed;
}

// ---- the top bar ------------------------------------------------------------------------

const HEALTH_CLASSES = { ok: 'health-ok', slow: 'health-warn', err: 'health-bad' };

function showStatus(status) {
  const running = status.phase !== 'off';
  const button = byId('liveBtn');
  if (button) button.classList.toggle('on', status.phase === 'live');
  const badge = byId('liveSrcBadge');
  if (badge) {
    setText(badge, t('live_badge_ewc'));
    badge.hidden = !running;
  }
  const health = byId('liveHealth');
  if (health) {
    health.hidden = !running;
    for (const name of Object.values(HEALTH_CLASSES)) health.classList.toggle(name, HEALTH_CLASSES[status.health] === name);
    setText(byId('healthTxt'), status.phase === 'live' ? t(`live_health_${status.health}`) : t('live_health_wait'));
  }
  if (status.phase === 'loading' && origin === 'welcome') {
    writeStatus(status.received ? 'live_loading_count' : 'live_loading', { count: status.received });
  } else if (status.phase === 'live') writeStatus(null);
}

// The welcome screen's status line; an error shows in red. Starts asked elsewhere (the
// Live button, a Save in the settings) tell their failures in a toast only.
let statusLine = null;
function writeStatus(key, params = {}, error = false) {
  statusLine = key ? { key, params, error } : null;
  const line = byId('welLiveStatus');
  if (!line) return;
  setText(line, key ? t(key, params) : '');
  line.style.color = key && error ? 'var(--danger)' : '';
}

function showNotice(notice) {
  if (notice.type === 'recovered') {
    showToast({ title: t('live_restored'), message: t('live_restored_text'), kind: 'conn', icon: '📶' });
  } else if (notice.type === 'key' || notice.type === 'start-failed') {
    const title = notice.type === 'key' || notice.kind === 'key' ? t('live_key_refused') : t('live_start_failed');
    showToast({ title, message: notice.message, kind: 'error' });
    if (origin === 'welcome') writeStatus('live_error', { error: notice.message }, true);
    reportProblem('live', `${title} : ${notice.message}`);
  }
}

// target: {event, session}. Gives what the feed said ('started', 'ignored') or null.
function startLive(target, where) {
  const live = feedOf();
  if (!live) return null;
  if (!apiKey.get() || !target.event || !target.session) {
    const why = apiKey.get() ? 'live_no_session' : 'live_no_key';
    if (where === 'welcome') writeStatus(why, {}, true);
    showToast({ title: t('live_start_failed'), message: t(why), kind: 'error' });
    return null;
  }
  origin = where;
  return live.start(target, {
    driveClock: () => driveSessionClock('live', () => live.clocks()?.race ?? null, () => live.clocks(), () => live.serverNow()),
  });
}

function pressLive() {
  const live = feedOf();
  if (!live) return;
  if (live.running()) {
    // A second press while the session downloads starts nothing.
    if (live.status().phase === 'live') live.stop();
    return;
  }
  // The national series have a feed of their own.
  if (liveSource.get() !== 'ewc') {
    pressNationalLive();
    return;
  }
  if (!liveSession.get() || !liveEvent.get()) {
    // Without a chosen session the button reloads "snapshot.json" from beside the
    // program, through the checks of every opened file.
    refreshFromSnapshotFile();
    return;
  }
  startLive({ event: liveEvent.get(), session: liveSession.get() }, 'bar');
}

// ---- the welcome screen's lists ------------------------------------------------------------

const welcome = { eventsRequest: 0, sessionsRequest: 0 };

function fillSelect(select, entries, chosen) {
  fill(select, el('option', { value: '', text: '—' }),
    entries.map((entry) => el('option', { value: entry.id, text: entry.name, selected: entry.id === chosen })));
  if (!entries.some((entry) => entry.id === chosen)) select.value = '';
  refreshDropDown(select);
}

function syncGoButton() {
  const go = byId('welGoBtn');
  if (go) go.disabled = !(byId('welEvent')?.value && byId('welSession')?.value);
}

async function loadWelcomeSessions(eventId, chosen) {
  const request = ++welcome.sessionsRequest;
  const select = byId('welSession');
  fillSelect(select, [], '');
  syncGoButton();
  if (!eventId) return;
  writeStatus('live_sessions_loading');
  try {
    const sessions = await listSessions(apiKey.get(), eventId);
    if (request !== welcome.sessionsRequest) return;
    fillSelect(select, sessions, chosen);
    writeStatus(null);
  } catch (error) {
    if (request !== welcome.sessionsRequest) return;
    writeStatus('live_lists_failed', { error: describeError(error) }, true);
  }
  syncGoButton();
}

// The stored event's sessions are fetched and the stored session chosen, so the user
// only presses Live. The last request wins.
async function refreshWelcome() {
  const row = byId('welLive');
  if (!row || !main) return;
  const request = ++welcome.eventsRequest;
  welcome.sessionsRequest += 1;
  // A national series needs no choice: the row holds the Live button alone.
  const national = liveSource.get() !== 'ewc';
  for (const box of row.querySelectorAll('.wel-dd')) box.style.display = national ? 'none' : '';
  if (national) {
    row.hidden = false;
    writeStatus(null);
    const go = byId('welGoBtn');
    if (go) go.disabled = false;
    return;
  }
  if (!apiKey.get()) {
    row.hidden = true;
    fillSelect(byId('welEvent'), [], '');
    fillSelect(byId('welSession'), [], '');
    syncGoButton();
    return;
  }
  writeStatus('live_events_loading');
  try {
    const events = await listEvents(apiKey.get());
    if (request !== welcome.eventsRequest) return;
    row.hidden = false;
    fillSelect(byId('welEvent'), events, liveEvent.get());
    writeStatus(events.length ? null : 'live_no_events');
    await loadWelcomeSessions(byId('welEvent').value, liveSession.get());
  } catch (error) {
    if (request !== welcome.eventsRequest) return;
    row.hidden = false;
    writeStatus('live_lists_failed', { error: describeError(error) }, true);
  }
}

function welOnEventChange(value) {
  if (!main) return;
  loadWelcomeSessions(value, '');
}

function welOnSessionChange() {
  if (liveSource.get() === 'ewc') syncGoButton();
}

function welStartLive() {
  if (!main) return;
  if (liveSource.get() !== 'ewc') {
    pressNationalLive();
    return;
  }
  const target = { event: byId('welEvent')?.value ?? '', session: byId('welSession')?.value ?? '' };
  if (startLive(target, 'welcome') !== 'started') return;
  // The choice is remembered for the next start, like a Save in the settings.
  liveEvent.set(target.event);
  liveSession.set(target.session);
}

registerHandlers({ welOnEventChange, welOnSessionChange, welStartLive });

// ---- wiring --------------------------------------------------------------------------------

if (main) {
  provideEventCatalogue({
    events: (key) => askList(key, eventsPath(), readEvents),
    sessions: (key, eventId) => askList(key, sessionsPath(eventId), readSessions),
  });

  // Another source loading the session (a file, a replay, the demonstration) ends the
  // feed; going home does not, since nothing is loaded by it.
  raceState.subscribe(() => feed?.checkOwner());

  liveSource.subscribe((source) => {
    if (source !== 'ewc') feed?.stop();
  });
  // A Save that chooses another session while live runs restarts on it at once; a Save
  // that leaves event and session as they were restarts nothing.
  const followChoice = () => {
    if (!feed?.running()) return;
    const { target } = feed.status();
    const chosen = { event: liveEvent.get(), session: liveSession.get() };
    if (!chosen.session || (chosen.event === target.event && chosen.session === target.session)) return;
    startLive(chosen, 'settings');
  };
  liveEvent.subscribe(followChoice);
  liveSession.subscribe(followChoice);
  apiKey.subscribe(() => refreshWelcome());
  liveSource.subscribe(() => refreshWelcome());
}

// After a restart the welcome screen offers Live on the session the settings follow when
// the live backup holds it (its race-control messages and notes come back with it).
let backedUp = null;
const resumeChanged = offerLiveResume({
  describe: () => {
    if (!backedUp || feed?.running() || raceState.session() !== 0 || liveSource.get() !== 'ewc' || !apiKey.get()) return null;
    const same = backedUp.source === 'ewc' && backedUp.event === liveEvent.get() && backedUp.session === liveSession.get();
    return same ? t('live_resume', { event: backedUp.event, session: backedUp.session }) : null;
  },
  resume: () => startLive({ event: liveEvent.get(), session: liveSession.get() }, 'welcome') === 'started',
});
// Read only when a session is chosen, the one case the backup could be offered for.
if (main && isNativeAvailable() && liveSource.get() === 'ewc' && apiKey.get() && liveEvent.get() && liveSession.get()) {
  backedUpLiveSession().then((held) => {
    backedUp = held?.identity ?? null;
    resumeChanged();
  });
}

// The button's text is the module's own (the markup's "● Direct / Charger" is replaced
// once the page is set up), so it follows the language here.
function labelLiveButton() {
  setText(byId('liveBtn'), t('live_button'));
}

onLanguage(() => {
  labelLiveButton();
  if (feed && liveSource.get() === 'ewc') showStatus(feed.status());
  if (statusLine) writeStatus(statusLine.key, statusLine.params, statusLine.error);
});

onReady(() => {
  const button = byId('liveBtn');
  labelLiveButton();
  dressSelect(byId('welEvent'), 'Événement');
  dressSelect(byId('welSession'), 'Session');
  if (!main) return;
  button?.addEventListener('click', pressLive);
  refreshWelcome();
  // The welcome screen shown again (Home) asks for the lists anew.
  let home = document.body.classList.contains('wel-home');
  new MutationObserver(() => {
    const now = document.body.classList.contains('wel-home');
    if (now && !home) refreshWelcome();
    home = now;
  }).observe(document.body, { attributes: true, attributeFilter: ['class'] });
});
