// The main window keeps its secondary windows current (the detached panels, TV mode, the
// mirror): a window that starts says "ready"; the main window answers with the whole
// state, then sends numbered deltas (at most one every 100 ms, so a fast replay's
// batches merge) and the clock once a second; a window that sees a number missing asks
// again. Who sent a message is what the native side says, never what the page wrote:
// the main window hears only windows it opened, each request checked against its short
// list (logic/window_feed.js); a secondary window takes state only from "main".
import { isNativeAvailable, listen, plugin } from '../core/bridge.js';
import { onReady } from '../core/dom.js';
import { selection, selectionActions } from '../core/page_state.js';
import { describeError, reportProblem } from '../core/problems.js';
import { claimSession, onRaceChange, raceState } from '../core/race_state.js';
import { driveSessionClock, onSessionClockChange, sessionClockKind, sessionNow } from '../core/session_clock.js';
import { isMainWindow } from '../core/window_kind.js';
import { checkRequest, clockReading, createFollower, fromMain, monotonicNow, viewDelta, wholeDocument } from '../logic/window_feed.js';

export const FEED_EVENT = 'qv-window-feed';
export const REQUEST_EVENT = 'qv-window-request';
const DELTA_MS = 100;
const CLOCK_MS = 1000;
// Long enough for a 24-hour race's whole state to arrive before it is asked for again.
const READY_RETRY_MS = 4000;

const requestHandlers = new Map();

// handler(request) for a secondary window's request of this kind (the main window only).
export function onWindowRequest(kind, handler) {
  requestHandlers.set(kind, handler);
}

// A secondary window asks the main window (which acts, and sends the result back to all).
export function requestMain(payload) {
  return plugin('event', 'emit_to', { target: 'main', event: REQUEST_EVENT, payload })
    // "ready" is asked again until answered; a lost entry is the user's to hear about.
    .catch((error) => reportProblem('windows', `Demande à la fenêtre principale perdue : ${describeError(error)}`, { loud: payload.kind !== 'ready' }));
}

const ownOrigin = () => `${location.protocol}//${location.host}`;

// ---- the main window ------------------------------------------------------------------

const opened = new Set();
const joined = new Set();
let seq = 0;
let sent = null; // {view, session, selection} as the windows last got it
let timer = null;
let lastSend = 0;
let rateSample = null;
let rate = 1;

// The windows this main window opened (or found open at its start): only they are heard.
export function adoptWindow(label) {
  opened.add(label);
}

export function followingWindows() {
  return [...joined];
}

function clockNow() {
  const kind = sessionClockKind();
  const at = monotonicNow();
  const race = sessionNow(raceState.snapshot());
  if (!kind || !Number.isFinite(race)) {
    rateSample = null;
    return { kind: null, race: Number.isFinite(race) ? race : null, at, rate: 0 };
  }
  if (!rateSample || race < rateSample.race) rateSample = { race, at };
  else if (at - rateSample.at >= 500) {
    rate = Math.max(0, (race - rateSample.race) / ((at - rateSample.at) / 1000));
    rateSample = { race, at };
  }
  return { kind, race, at, rate: kind === 'live' ? 1 : rate };
}

function send(label, message) {
  return plugin('event', 'emit_to', { target: label, event: FEED_EVENT, payload: message }).catch(() => {
    // The window is gone: it says "ready" again if it comes back.
    joined.delete(label);
  });
}

function wholeState() {
  const view = raceState.view();
  return {
    kind: 'full',
    seq,
    document: raceState.session() === 0 ? null : wholeDocument(view),
    selection: selection.get(),
    clock: clockNow(),
  };
}

function sendFull(labels) {
  if (!labels.length) return;
  const message = wholeState();
  sent = { view: raceState.view(), session: raceState.session(), selection: selection.get() };
  for (const label of labels) send(label, message);
}

function flush() {
  timer = null;
  lastSend = Date.now();
  const labels = [...joined];
  if (!labels.length) {
    sent = null;
    return;
  }
  const view = raceState.view();
  // Another data set under the same session number (its fills counted apart): start over.
  if (!sent || sent.session !== raceState.session() || sent.view.fillLog !== view.fillLog) {
    sendFull(labels);
    return;
  }
  const batch = sent.view === view ? null : viewDelta(sent.view, view);
  const picked = selection.get() !== sent.selection ? selection.get() : undefined;
  sent = { view, session: raceState.session(), selection: selection.get() };
  if (!batch && picked === undefined) return;
  seq += 1;
  const message = { kind: 'delta', seq, clock: clockNow(), ...(batch ? { batch } : {}), ...(picked ? { selection: picked } : {}) };
  for (const label of labels) send(label, message);
}

function schedule() {
  if (timer !== null || !joined.size) return;
  const wait = DELTA_MS - (Date.now() - lastSend);
  // A delta whose 100 ms have passed goes at once, before the main window draws the
  // change, so the windows draw theirs meanwhile; the whole state waits until main drew.
  if (wait <= 0 && sent && sent.session === raceState.session()) flush();
  else timer = setTimeout(flush, Math.max(0, wait));
}

function sendClock() {
  if (!joined.size) return;
  seq += 1;
  const message = { kind: 'clock', seq, clock: clockNow() };
  for (const label of joined) send(label, message);
}

function hearRequest(payload, _event, source) {
  const request = checkRequest(payload, source, opened, ownOrigin());
  if (!request) {
    reportProblem('windows', `Demande refusée (fenêtre « ${String(source?.window ?? '?')} »)`);
    return;
  }
  if (request.kind === 'ready') {
    joined.add(request.from);
    // Deltas pending for the others go first, so every window counts from one number.
    if (timer !== null) {
      clearTimeout(timer);
      flush();
    }
    send(request.from, wholeState());
    if (!sent) sent = { view: raceState.view(), session: raceState.session(), selection: selection.get() };
    return;
  }
  const handler = requestHandlers.get(request.kind);
  if (!handler) return;
  try {
    handler(request);
  } catch (error) {
    reportProblem('windows', `Demande ${request.kind} : ${describeError(error)}`, { loud: true });
  }
}

function startMain() {
  listen(REQUEST_EVENT, hearRequest).catch((error) => reportProblem('windows', describeError(error)));
  // Windows still open from before a reload of this page are ours too.
  plugin('window', 'get_all_windows').then((labels) => {
    if (Array.isArray(labels)) for (const label of labels) if (typeof label === 'string' && label.startsWith('w_')) opened.add(label);
  }, () => {});
  onRaceChange((change) => {
    if (change.kind === 'baseline') sent = sent && { ...sent, session: -1 };
    schedule();
  });
  selection.subscribe(schedule);
  onSessionClockChange(() => schedule());
  setInterval(sendClock, CLOCK_MS);
}

// ---- a secondary window ---------------------------------------------------------------

let claim = null;
let clock = null;
let releaseClock = null;

function followClock(next) {
  clock = next && Number.isFinite(next.race) && Number.isFinite(next.at) ? next : null;
  if (!clock || !clock.kind) {
    releaseClock?.();
    releaseClock = null;
    return;
  }
  if (!releaseClock || sessionClockKind() !== clock.kind) {
    releaseClock?.();
    releaseClock = driveSessionClock(clock.kind, () => clockReading(clock, monotonicNow()));
  }
}

function adoptWhole(message) {
  if (message.document) {
    claim = claimSession('window');
    const loaded = claim.load(message.document);
    if (loaded.error) reportProblem('windows', `État de la fenêtre principale illisible : ${loaded.error}`, { loud: true });
  }
  if (message.selection) selectionActions.follow(message.selection);
  followClock(message.clock);
}

const follower = createFollower({
  full: adoptWhole,
  delta(message) {
    if (message.batch) {
      // The main window's flag history and pit events come with the batch: none are added here.
      const applied = claim ? claim.apply(message.batch, { recorded: true }) : { error: 'no session' };
      if (applied.error) {
        askWhole();
        return;
      }
    }
    if (message.selection) selectionActions.follow(message.selection);
    followClock(message.clock);
  },
  clock: followClock,
  resync: () => askWhole(),
});

function askWhole() {
  requestMain({ kind: 'ready' });
}

function startSecondary() {
  listen(FEED_EVENT, (payload, _event, source) => {
    // Only the main window feeds this one; a secondary window posing as it is ignored.
    if (!fromMain(source)) return;
    if (follower.take(payload) === 'gap') reportProblem('windows', 'Message manquant : état complet redemandé');
  }).then(() => {
    askWhole();
    const retry = setInterval(() => {
      if (follower.waiting()) askWhole();
      else clearInterval(retry);
    }, READY_RETRY_MS);
  }, (error) => reportProblem('windows', describeError(error)));
}

onReady(() => {
  if (!isNativeAvailable()) return;
  if (isMainWindow()) startMain();
  else startSecondary();
});
