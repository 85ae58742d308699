// The championship's live feed: the full download of a session, then a poll every 5 s
// for what is new. It knows nothing of the page: the request, the race state's claim,
// the timers and the two clocks are handed in, so node tests drive it without waiting.
//
// Rules it keeps:
// - never two requests at once: the next poll is scheduled when the previous one ends,
//   whatever its outcome, and every request has a time limit;
// - the cursor (what the API has delivered) and the live context move only once the
//   race state accepted the batch, so a refused or failed poll is fetched again;
// - a run ends for good on Stop, on another session, when another source takes the
//   session over (its claim is dead) or when the key is refused: its request is
//   aborted, its claim released, and a late answer writes nothing;
// - race-control messages and flag changes cannot be downloaded again: they are kept
//   per session, by id, across catch-up, Stop and Start, and handed to keepContext as
//   they grow (the live backup); a start on a session this run has not followed asks
//   restoreContext for what an earlier run kept;
// - the clocks run from a monotonic base taken at the last accepted answer, corrected
//   by the estimated offset of the server's clock.
import { historyOf } from '../logic/derived.js';
import { initialHealth, nextHealth, SLOW_AFTER_MS } from '../logic/live_health.js';
import { flagHistoryOf, mergeLog, readTiming, timingBatch, timingPath } from '../logic/timing_api.js';
import { flagState } from '../logic/track_flags.js';
import { TimingError, TimingTimeout } from './timing_client.js';

export const POLL_MS = 5000;
export const TIMEOUT_MS = 15000;
// A whole session comes in pages; a 24-hour race is a few of them. More would be a
// server that never says it is done.
const MAX_PAGES = 400;
const OFFSET_SAMPLES = 8;

// The members of the race state a restart on the same session keeps: what the user
// typed during the race and the stops only the timing's counter saw.
const LIVE_MEMBERS = new Set(['race', 'bikes', 'cols', 'source', 'flagHistory', 'raceControl']);

function emptyContext() {
  return Object.freeze({ messages: Object.freeze([]), flags: Object.freeze([]) });
}

// The server clock's offset from ours, from the sample with the shortest round trip:
// its midpoint is the closest to when the server wrote its time.
export function estimateOffset(samples) {
  let best = null;
  for (const sample of samples) if (!best || sample.rtt < best.rtt) best = sample;
  return best ? best.offset : 0;
}

export function createLiveFeed({
  request, claimSession, readState, timers = globalThis, monotonic = () => performance.now(),
  wallClock = () => Date.now(), pollMs = POLL_MS, slowMs = SLOW_AFTER_MS, timeoutMs = TIMEOUT_MS,
  onStatus = () => {}, onNotice = () => {}, restoreContext = null, keepContext = () => {},
}) {
  let current = null;
  let runs = 0;
  let status = Object.freeze({ phase: 'off', health: null, target: null, received: 0, error: null });
  let health = initialHealth();
  let base = null;
  const offsets = [];
  const contexts = new Map();
  // What the last load of this feed was: its session and the race state's load number.
  let loaded = null;

  const sessionKey = (target) => `${target.event}\u001f${target.session}`;

  function setStatus(change) {
    status = Object.freeze({ ...status, ...change });
    onStatus(status);
  }

  function setHealth(event) {
    const step = nextHealth(health, event, slowMs);
    health = step.state;
    if (step.lost) onNotice({ type: 'lost' });
    if (step.recovered) onNotice({ type: 'recovered' });
    if (status.phase === 'live' && status.health !== health.health) setStatus({ health: health.health });
  }

  // One request of the run, aborted by Stop or by its own time limit.
  async function fetchTiming(run, cursor) {
    const controller = new AbortController();
    run.controller = controller;
    const limit = timers.setTimeout(() => controller.abort(new TimingTimeout()), timeoutMs);
    const sent = wallClock();
    try {
      const answer = await request(timingPath(run.target.session, cursor), { signal: controller.signal });
      const received = wallClock();
      return { answer, sent, received };
    } finally {
      timers.clearTimeout(limit);
      if (run.controller === controller) run.controller = null;
    }
  }

  function noteClock(timing, sent, received) {
    if (timing.serverTimeMs !== null) {
      offsets.push({ offset: timing.serverTimeMs - (sent + received) / 2, rtt: received - sent });
      if (offsets.length > OFFSET_SAMPLES) offsets.shift();
    }
    const { raceMs, elapsedMs, remainingMs, running } = timing.clock;
    // How old the answer's clock already is when it arrives.
    const age = timing.serverTimeMs === null ? 0
      : Math.min(Math.max(received + estimateOffset(offsets) - timing.serverTimeMs, 0), timeoutMs);
    const finished = timing.session.status === 'finished';
    const shift = running && !finished ? age : 0;
    base = {
      raceMs: raceMs === null ? null : raceMs + shift,
      elapsedMs: elapsedMs === null ? null : elapsedMs + shift,
      remainingMs: finished ? 0 : remainingMs === null ? null : Math.max(0, remainingMs - shift),
      running: running && !finished,
      at: monotonic(),
    };
  }

  const chequered = (context) => context.flags.some((change) => flagState(change.flag, change.remaining) === 'chequered');

  function heldLap(number) {
    const laps = readState().view.byKey[number]?.laps;
    return laps?.length ? laps[laps.length - 1] : null;
  }

  // At the chequered flag every pit badge and pit window goes, the bikes the answer
  // does not mention included.
  function badgesOut(mentioned) {
    const named = new Set(mentioned.map((bike) => bike.number));
    return readState().view.snapshot.bikes
      .filter((bike) => !named.has(bike.number) && (bike.pitIn || bike.pitOut || (bike.pitEst !== null && bike.pitEst !== undefined)))
      .map((bike) => ({ number: bike.number, pitIn: false, pitOut: false, pitEst: null }));
  }

  // The bikes' best laps from the state's own lap records, where an aberrant lap never
  // counts, rather than the API's figure, which a timing glitch can hold.
  function bestLaps(numbers) {
    const { view } = readState();
    const bikes = [];
    for (const number of numbers) {
      const entry = view.byKey[number];
      if (!entry) continue;
      const ms = historyOf(view, entry).bestMs;
      const bestLap = ms === null ? null : ms / 1000;
      const bike = view.snapshot.bikes.find((item) => item.number === number);
      if (bike && bike.bestLap !== bestLap) bikes.push({ number, bestLap });
    }
    return bikes;
  }

  function end(run, error = null) {
    if (current !== run) return;
    current = null;
    timers.clearTimeout(run.timer);
    timers.clearTimeout(run.slowTimer);
    run.controller?.abort();
    run.claim.release();
    run.releaseClock?.();
    base = null;
    setStatus({ phase: 'off', health: null, error });
  }

  function fail(run, error) {
    if (current !== run) return;
    if (error instanceof TimingError && error.kind === 'key') {
      end(run, { kind: 'key', message: error.message });
      onNotice({ type: 'key', message: error.message });
      return;
    }
    setHealth({ type: 'failed' });
  }

  function schedule(run, delay) {
    if (current !== run) return;
    run.timer = timers.setTimeout(() => poll(run), delay);
  }

  async function poll(run) {
    if (current !== run || run.inFlight) return;
    run.inFlight = true;
    const started = monotonic();
    run.slowTimer = timers.setTimeout(() => {
      if (current === run && run.inFlight) setHealth({ type: 'waiting', ms: monotonic() - started });
    }, slowMs);
    let more = false;
    try {
      const { answer, sent, received } = await fetchTiming(run, run.cursor);
      if (current !== run) return;
      const timing = readTiming(answer, run.target.session);
      if (timing.error) throw new TimingError(timing.error, 'answer');
      const merged = mergeLog(run.context, timing);
      const finished = chequered(merged);
      const batch = timingBatch([timing], { held: heldLap, chequered: finished });
      if (finished) batch.bikes.push(...badgesOut(batch.bikes));
      if (merged.changed) {
        batch.flagHistory = flagHistoryOf(merged.flags);
        batch.raceControl = merged.messages;
      }
      const result = run.claim.apply(batch);
      if (result.stale) {
        end(run);
        return;
      }
      if (result.error) throw new TimingError(result.error, 'answer');
      run.cursor = timing.cursor;
      run.context = merged;
      contexts.set(sessionKey(run.target), merged);
      if (merged.changed) keepContext(run.target, merged);
      const bests = bestLaps(new Set(batch.cols.n));
      if (bests.length) run.claim.apply({ bikes: bests });
      noteClock(timing, sent, received);
      setStatus({ received: status.received + batch.cols.n.length });
      setHealth({ type: 'answered', ms: monotonic() - started });
      more = timing.more;
    } catch (error) {
      if (current === run) fail(run, error);
    } finally {
      timers.clearTimeout(run.slowTimer);
      run.inFlight = false;
      // Catching up after an outage comes in pages: the next one at once.
      if (current === run) schedule(run, more ? 0 : pollMs);
    }
  }

  async function download(run) {
    if (restoreContext && !contexts.has(sessionKey(run.target))) {
      const restored = await Promise.resolve().then(() => restoreContext(run.target)).catch(() => null);
      if (current !== run) return;
      if (restored && !contexts.has(sessionKey(run.target))) contexts.set(sessionKey(run.target), restored);
    }
    const pages = [];
    let cursor = null;
    let sent = 0;
    let received = 0;
    do {
      const reply = await fetchTiming(run, cursor);
      if (current !== run) return;
      const timing = readTiming(reply.answer, run.target.session);
      if (timing.error) throw new TimingError(timing.error, 'answer');
      pages.push(timing);
      cursor = timing.cursor;
      ({ sent, received } = reply);
      setStatus({ received: status.received + timing.passings.length });
    } while (pages[pages.length - 1].more && pages.length < MAX_PAGES);

    const before = contexts.get(sessionKey(run.target)) ?? emptyContext();
    let context = before;
    for (const page of pages) context = mergeLog(context, page);
    const batch = timingBatch(pages, { chequered: chequered(context) });
    // On the same session the restart keeps what was typed during the race.
    const state = readState();
    const same = loaded && loaded.key === sessionKey(run.target) && loaded.session === state.session;
    const kept = {};
    if (same) for (const [member, value] of Object.entries(state.view.snapshot)) if (!LIVE_MEMBERS.has(member)) kept[member] = value;
    const document = {
      ...kept, ...batch, flagHistory: flagHistoryOf(context.flags), raceControl: context.messages,
    };
    const result = run.claim.load(document);
    if (result.error) {
      if (result.stale) end(run);
      else throw new TimingError(result.error, 'answer');
      return;
    }
    loaded = { key: sessionKey(run.target), session: readState().session };
    run.cursor = cursor;
    run.context = context;
    contexts.set(sessionKey(run.target), context);
    if (context.messages !== before.messages || context.flags !== before.flags) keepContext(run.target, context);
    const bests = bestLaps(new Set(batch.cols.n));
    if (bests.length) run.claim.apply({ bikes: bests });
    noteClock(pages[pages.length - 1], sent, received);
    health = initialHealth();
    run.releaseClock = run.driveClock?.();
    setStatus({ phase: 'live', health: health.health, error: null });
    schedule(run, pages[pages.length - 1].more ? 0 : pollMs);
  }

  return {
    // target: {event, session, name}. A start while the same session loads starts
    // nothing; another session (or a restart of a live one) ends the run first.
    // driveClock: () => release, called once the session is live.
    start(target, { driveClock = null } = {}) {
      if (current && status.phase === 'loading' && sessionKey(current.target) === sessionKey(target)) return 'ignored';
      if (current) end(current);
      runs += 1;
      const run = {
        id: runs, target: Object.freeze({ ...target }), claim: claimSession(), controller: null, cursor: null,
        timer: null, slowTimer: null, inFlight: false, context: emptyContext(), driveClock, releaseClock: null,
      };
      current = run;
      offsets.length = 0;
      setStatus({ phase: 'loading', health: null, target: run.target, received: 0, error: null });
      download(run).catch((error) => {
        if (current !== run) return;
        const message = error instanceof TimingError ? error.message : String(error?.message ?? error);
        const kind = error instanceof TimingError ? error.kind : 'answer';
        end(run, { kind, message });
        onNotice({ type: 'start-failed', kind, message });
      });
      return 'started';
    },
    stop() {
      if (current) end(current);
    },
    // Ends the run when another source took the session over.
    checkOwner() {
      if (current && current.claim.dead()) end(current);
    },
    status: () => status,
    running: () => current !== null,
    // The clocks now, in seconds: {race, elapsed, remaining}; null while not live. They
    // stop when the time has run out or the session has ended.
    clocks() {
      if (!base || status.phase !== 'live') return null;
      let dt = base.running ? Math.max(0, monotonic() - base.at) : 0;
      if (base.remainingMs !== null) dt = Math.min(dt, base.remainingMs);
      const seconds = (ms) => (ms === null ? null : ms / 1000);
      return {
        race: seconds(base.raceMs === null ? null : base.raceMs + dt),
        elapsed: seconds(base.elapsedMs === null ? null : base.elapsedMs + dt),
        remaining: seconds(base.remainingMs === null ? null : base.remainingMs - dt),
      };
    },
    // The server's time now, for comparing the feed's timestamps with ours.
    serverNow: () => wallClock() + estimateOffset(offsets),
    // The race-control messages and flag changes kept for a session.
    context: (target) => contexts.get(sessionKey(target)) ?? emptyContext(),
  };
}
