// The one playback of the page: a replay of a session file or the demonstration. It
// takes its own claim on the race state, loads the session as it stood at the start
// time, then ticks on the monotonic clock (performance.now): at speed N one second of
// real time moves the race clock N seconds, and every passing reached is applied through
// the claim, as a live update would be. It drives the session clock while its session is
// shown. Starting another playback stops this one first; when another source takes the
// session (a file, live timing), the next tick finds its claim dead and it stops.
//
// No page here: `now` and `schedule` are passed in, so tests run it on a fake clock.
import { claimSession, raceState } from '../core/race_state.js';
import { driveSessionClock } from '../core/session_clock.js';
import { createReplayCursor } from '../logic/replay.js';

// A frame, or a quarter of a second when the window is hidden and gets no frames.
export function frameSchedule(tick) {
  let done = false;
  let frame = null;
  let timer = null;
  const run = () => {
    if (done) return;
    done = true;
    if (frame !== null) cancelAnimationFrame(frame);
    clearTimeout(timer);
    tick();
  };
  if (typeof requestAnimationFrame === 'function') frame = requestAnimationFrame(run);
  timer = setTimeout(run, typeof requestAnimationFrame === 'function' ? 250 : 16);
  return () => {
    done = true;
    if (frame !== null) cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

// listener(status, event): event is 'start', 'tick', 'stop', 'end' or 'taken' (another
// source took the session). status: {feed, playing, ended, position, speed, replay}.
export function createPlayer({ now = () => performance.now(), schedule = frameSchedule } = {}) {
  const listeners = new Set();
  let current = null;

  const statusOf = (run) => (run ? Object.freeze({
    feed: run.feed, playing: run.playing, ended: run.cursor.ended, position: run.position, speed: run.speed, replay: run.replay,
  }) : null);

  function tell(run, event) {
    const status = statusOf(run);
    for (const listener of [...listeners]) listener(status, event);
  }

  function clockAt(run) {
    if (!run.playing) return run.position;
    return Math.min(run.replay.end, run.origin.race + ((now() - run.origin.wall) * run.speed) / 1000);
  }

  function halt(run) {
    run.playing = false;
    run.cancel?.();
    run.cancel = null;
  }

  // The session belongs to another source now: this playback is over for good.
  function taken(run) {
    halt(run);
    run.releaseClock();
    if (current === run) current = null;
    tell(run, 'taken');
  }

  function tick(run) {
    run.cancel = null;
    if (!run.playing) return;
    if (run.claim.dead()) return taken(run);
    const batch = run.cursor.advance(clockAt(run));
    run.position = run.cursor.position;
    if (batch) {
      const result = run.claim.apply(batch, { recorded: true });
      if (result.stale) return taken(run);
    }
    if (run.cursor.ended) {
      halt(run);
      tell(run, 'end');
      return undefined;
    }
    tell(run, 'tick');
    run.cancel = schedule(() => tick(run));
    return undefined;
  }

  function play(run) {
    run.origin = { wall: now(), race: run.position };
    run.playing = true;
    tell(run, 'start');
    run.cancel = schedule(() => tick(run));
  }

  // A stopped playback does not tick: it hears of a source taking its session here.
  raceState.subscribe(() => {
    if (current && current.claim.dead()) taken(current);
  });

  return {
    // Starts `replay` (logic/replay.js prepareReplay) at `from` seconds of race time
    // (clamped to the session), at `speed`, for `feed` ('replay' or 'demo'). Stops the
    // playback before it first. Gives {ok} or {error}; on an error nothing changed but
    // the playback before it, which stays as it was.
    start(replay, { from = 0, speed, feed = 'replay' }) {
      const claim = claimSession(feed);
      const cursor = createReplayCursor(replay);
      const document = cursor.seek(Math.min(Math.max(from, 0), replay.end));
      if (current) this.stop();
      const loaded = claim.load(document);
      if (loaded.error) return { error: loaded.error };
      const run = {
        replay, cursor, claim, feed, speed, position: cursor.position, playing: false, cancel: null, origin: null, releaseClock: null,
      };
      // The clock stands at the kept position while the playback is stopped.
      run.releaseClock = driveSessionClock('replay', () => clockAt(run));
      current = run;
      if (cursor.ended) {
        tell(run, 'start');
        tell(run, 'end');
      } else play(run);
      return { ok: true };
    },
    // Stops playback; the position reached is kept and resume continues from it.
    stop() {
      const run = current;
      if (!run?.playing) return false;
      run.position = clockAt(run);
      const batch = run.cursor.advance(run.position);
      if (batch && run.claim.apply(batch, { recorded: true }).stale) {
        taken(run);
        return true;
      }
      run.position = run.cursor.position;
      halt(run);
      tell(run, 'stop');
      return true;
    },
    // Ends the playback and clears its session (the demonstration on going home).
    end() {
      const run = current;
      if (!run) return false;
      halt(run);
      run.releaseClock();
      current = null;
      if (run.claim.owns()) run.claim.clear();
      tell(run, 'taken');
      return true;
    },
    // Plays a stopped playback on from its position, while its session is still shown.
    resume() {
      const run = current;
      if (!run || run.playing || run.cursor.ended) return false;
      if (run.claim.dead()) {
        taken(run);
        return false;
      }
      play(run);
      return true;
    },
    status: () => {
      if (current?.playing) current.position = clockAt(current);
      return statusOf(current);
    },
    // The race time now (the clock runs between ticks).
    position: () => (current ? clockAt(current) : null),
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
