// What the live feed's node tests hand it in place of the page: a race state of its own
// (the race model's data, with claims that load, apply and release), timers that run
// only when the test moves the time, and a timing API whose answers the test gives.
import { emptyView, loadRaceData } from '../../../frontend/src/logic/race_data.js';

export function memoryRaceState() {
  let data = null;
  let view = emptyView();
  let session = 0;
  let newest = 0;
  let owner = 0;
  const state = {
    writes: 0,
    claim() {
      newest += 1;
      const token = newest;
      let released = false;
      const dead = () => released || owner > token;
      return {
        token,
        dead,
        release: () => { released = true; },
        load(document) {
          if (dead()) return { error: 'stale', stale: true };
          const loaded = loadRaceData(document);
          if (loaded.error) return { error: loaded.error };
          ({ data, view } = loaded);
          owner = token;
          session += 1;
          state.writes += 1;
          return { ok: true };
        },
        apply(batch) {
          if (dead() || owner !== token) return { error: 'stale', stale: dead() };
          if (state.refuseNext) {
            state.refuseNext = false;
            return { error: 'Mise à jour refusée' };
          }
          const result = data.apply(batch);
          if (result.error) return { error: result.error };
          view = result.view;
          state.writes += 1;
          return { ok: true };
        },
      };
    },
    // What the page itself adds to the session (the race log, notes, fuel), as its
    // features write it beside the source.
    writeMembers(members) {
      view = data.apply(members).view;
    },
    refuseNext: false,
    read: () => ({ view, session }),
    view: () => view,
  };
  return state;
}

const settle = async () => {
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setImmediate(resolve));
};

// setTimeout/clearTimeout over a clock the test moves with advance(ms); now() is both
// the monotonic and (offset by epoch) the wall clock.
export function fakeTimers(epoch = 1754188200000) {
  let now = 0;
  let next = 1;
  const queue = new Map();
  return {
    now: () => now,
    wall: () => epoch + now,
    setTimeout(callback, ms = 0) {
      const id = next;
      next += 1;
      queue.set(id, { at: now + Math.max(0, ms), callback });
      return id;
    },
    clearTimeout(id) {
      queue.delete(id);
    },
    pending: () => [...queue.values()].map((timer) => timer.at - now).sort((a, b) => a - b),
    settle,
    async advance(ms) {
      const end = now + ms;
      await settle();
      for (;;) {
        const due = [...queue.entries()].filter(([, timer]) => timer.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        queue.delete(due[0]);
        now = due[1].at;
        due[1].callback();
        await settle();
      }
      now = end;
      await settle();
    },
  };
}

// request(path, {signal}) whose answers the test gives: each call waits in `calls` until
// the test resolves or rejects it; an abort rejects it as a fetch would.
export function scriptedApi() {
  const calls = [];
  const request = (path, { signal } = {}) => new Promise((resolve, reject) => {
    const call = { path, signal, resolve, reject, settled: false };
    const done = (how) => (value) => {
      if (call.settled) return;
      call.settled = true;
      how(value);
    };
    call.resolve = done(resolve);
    call.reject = done(reject);
    signal?.addEventListener('abort', () => call.reject(signal.reason));
    calls.push(call);
  });
  return {
    request,
    calls,
    open: () => calls.filter((call) => !call.settled),
    last: () => calls[calls.length - 1],
  };
}

// A timing answer of the contract, with what a test does not give left empty.
export function timingAnswer({ session = 's1', cursor = '1', raceMs = 0, remainingMs = 3600000, running = true,
  status = 'running', flag = 'GREEN', ...rest } = {}) {
  return {
    session: { id: session, name: 'Course', type: 'race', status, event_name: 'Test 8 Hours', circuit: 'Suzuka' },
    server_time: new Date(1754188200000 + raceMs).toISOString(),
    clock: { race_time_ms: raceMs, elapsed_ms: raceMs, remaining_ms: remainingMs, running },
    flag, leader_lap: 0, entries: [], passings: [], sectors: [], messages: [], flags: [], cursor, more: false, ...rest,
  };
}

// One passing of the contract: bike, lap, lap time (s) and race time (s).
export function passing(number, lap, t, race, fields = {}) {
  return {
    number, lap, stint: 1, stint_lap: lap, lap_time_ms: Math.round(t * 1000), sectors_ms: [40000, 50000, 50000, null],
    top_speed_kmh: 290, race_time_ms: Math.round(race * 1000), position: 1, category_position: 1, average_speed_kmh: 150,
    pit_in_passing: false, pit_out_passing: false, pit_in_flag: false, pit_out_flag: false, pit_stand_total_ms: 0, rider: 1,
    ...fields,
  };
}
