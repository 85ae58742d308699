// A national series' live feed: its classification page fetched about every 10 s, each
// answer read into a snapshot and the differences turned into laps. It knows nothing
// of the page: the fetch, the reading of the page, the race state's claim, the timers,
// the clock and the live backup are handed in, so node tests drive it without waiting.
//
// Rules it keeps:
// - one fetch at a time: the next is scheduled when the previous one answers (an answer
//   can take 15 s and cannot be withdrawn), whatever its outcome;
// - a run ends on Stop or when another source takes the session over (its claim is
//   dead); a late answer of an ended run writes nothing;
// - a page that is no classification (no title, no table, no row) is a failed fetch:
//   no session change, nothing saved;
// - a new title or day is a new session: it is loaded whole, which hands the ended one
//   to the race state's before-replace listeners (the page saves it from there);
// - what was rebuilt (the session document and the tracker) goes to the live backup
//   after every change, and a start that finds the same session there carries on.
import { advanceSession, readClassification, readTracker, sameNationalSession, sessionIdentity, startSession }
  from '../logic/national_timing.js';

export const REFRESH_MS = 10000;

export function createNationalFeed({
  series, url, fetchPage, outline, claimSession, readState, timers = globalThis, wallClock = () => Date.now(),
  refreshMs = REFRESH_MS, backup = { load: async () => null, keep: () => {} },
  onStatus = () => {}, onSession = () => {}, onNewBikes = () => {}, onAnswer = () => {},
}) {
  let current = null;
  let runs = 0;
  let status = Object.freeze({ phase: 'off', health: null, error: null, series, title: null });

  function setStatus(change) {
    status = Object.freeze({ ...status, ...change });
    onStatus(status);
  }

  function end(run) {
    if (current !== run) return;
    current = null;
    timers.clearTimeout(run.timer);
    run.claim.release();
    setStatus({ phase: 'off', health: null });
  }

  function schedule(run) {
    if (current === run) run.timer = timers.setTimeout(() => poll(run), refreshMs);
  }

  function failed(run, message) {
    if (current !== run) return;
    setStatus({ phase: 'live', health: 'err', error: message });
  }

  // Loads a session whole: the one the backup kept when it is this one, else a new one.
  async function begin(run, snapshot, now) {
    const identity = sessionIdentity(series, snapshot, now);
    let kept = null;
    try {
      kept = await backup.load(identity);
    } catch {
      kept = null;
    }
    if (current !== run) return;
    const tracker = kept ? readTracker(kept.tracker) : null;
    let document;
    let step;
    if (tracker && sameNationalSession(tracker.identity, identity) && kept.document) {
      step = advanceSession(tracker, series, snapshot, now);
      document = { ...kept.document, race: { ...kept.document.race, ...step.batch.race }, source: series };
    } else {
      step = startSession(series, snapshot, now);
      document = step.document;
    }
    onSession(identity);
    const loaded = run.claim.load(document);
    if (loaded.error) {
      if (loaded.stale) end(run);
      else failed(run, loaded.error);
      return;
    }
    if (document !== step.document) {
      const applied = run.claim.apply({ ...step.batch, raceControl: [...(readState().view.snapshot.raceControl ?? []), ...step.messages] });
      if (applied.stale) {
        end(run);
        return;
      }
    }
    run.tracker = step.tracker;
    run.identity = identity;
    backup.keep(identity, { tracker: run.tracker });
    setStatus({ phase: 'live', health: 'ok', error: null, title: snapshot.title });
  }

  function carryOn(run, snapshot, now) {
    const step = advanceSession(run.tracker, series, snapshot, now);
    const batch = step.batch;
    if (step.messages.length) batch.raceControl = [...(readState().view.snapshot.raceControl ?? []), ...step.messages];
    const result = run.claim.apply(batch);
    if (result.stale) {
      end(run);
      return;
    }
    if (result.error) {
      failed(run, result.error);
      return;
    }
    run.tracker = step.tracker;
    if (step.newBikes.length) onNewBikes(step.newBikes);
    backup.keep(run.identity, { tracker: run.tracker });
    setStatus({ phase: 'live', health: 'ok', error: null });
  }

  async function poll(run) {
    if (current !== run) return;
    try {
      let text;
      try {
        text = await fetchPage(url);
      } catch (error) {
        failed(run, String(error?.message ?? error));
        return;
      }
      if (current !== run) return;
      const read = readClassification(outline(text));
      if (read.error) {
        failed(run, read.error);
        return;
      }
      const now = wallClock();
      const identity = sessionIdentity(series, read.snapshot, now);
      if (!run.tracker || !sameNationalSession(run.tracker.identity, identity)) await begin(run, read.snapshot, now);
      else carryOn(run, read.snapshot, now);
    } finally {
      if (current === run) {
        onAnswer();
        schedule(run);
      }
    }
  }

  return {
    start() {
      if (current) return 'ignored';
      runs += 1;
      const run = { id: runs, claim: claimSession(), timer: null, tracker: null, identity: null };
      current = run;
      setStatus({ phase: 'loading', health: null, error: null, title: null });
      poll(run);
      return 'started';
    },
    stop() {
      if (current) end(current);
    },
    // Ends the run when another source took the session over.
    checkOwner() {
      if (current && current.claim.dead()) end(current);
    },
    running: () => current !== null,
    status: () => status,
    // The session followed (series, title, day), or null.
    identity: () => current?.identity ?? null,
  };
}
