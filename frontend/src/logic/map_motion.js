// The circuit map's dots without GPS: each bike runs round the lap at its own pace (the
// median of its last laps) from its last line crossing. A dot moves on continuously:
// it never stops while the clock runs, never goes back and never jumps; it is steered
// towards where the timing puts the bike by changing its speed by at most ±25 %. Time
// is race time, run on between the clock's readings at the rate it was seen moving: a
// clock that stands still for a moment (a drawing with no new data) is not a pause;
// only one that has not moved for more than 2.5 s is. A bike in the pits is held at
// the line, dimmed, and set off again at its next crossing.
export const PAUSE_AFTER_MS = 2500;
export const MAX_CORRECTION = 0.25;
// Above this many race seconds per second, a change of pace is taken only once two
// readings in a row agree on it (the replay's clock moves by whole batches).
export const FAST_RATE = 60;
// Laps of error that count as a jump of the clock (a seek, a batch at high speed).
const JUMP_LAPS = 0.5;
// How strongly an error steers the speed: an eighth of a lap gives the whole ±25 %.
const GAIN = 2;
// How near the line a dot without a new crossing may come.
const LINE_MARGIN = 0.995;

export function createMapMotion({ pauseAfterMs = PAUSE_AFTER_MS } = {}) {
  const dots = new Map();
  let clock = null; // {race, wall, changedAt, rate, candidate}
  let lastWall = null;

  function readClock(wall, race) {
    if (!Number.isFinite(race)) return { advance: 0, now: clock?.race ?? null, paused: true };
    if (!clock || race < clock.race) {
      // The first reading, or a seek back: the dots are placed again from the timing.
      clock = { race, wall, changedAt: wall, rate: 0, candidate: null };
      dots.clear();
      lastWall = wall;
      return { advance: 0, now: race, paused: false, reset: true };
    }
    const wallStep = Math.max(0, wall - (lastWall ?? wall));
    lastWall = wall;
    if (race > clock.race) {
      const seen = (race - clock.race) / Math.max(1e-3, (wall - clock.changedAt) / 1000);
      if (clock.rate === 0 || seen < FAST_RATE) clock.rate = seen;
      else if (Math.abs(seen - clock.rate) <= clock.rate * MAX_CORRECTION) {
        clock.rate = seen;
        clock.candidate = null;
      } else if (clock.candidate !== null && Math.abs(seen - clock.candidate) <= clock.candidate * MAX_CORRECTION) {
        clock.rate = seen;
        clock.candidate = null;
      } else {
        clock.candidate = seen;
      }
      clock.race = race;
      clock.changedAt = wall;
    }
    const paused = wall - clock.changedAt > pauseAfterMs;
    const now = paused ? clock.race : clock.race + (clock.rate * (wall - clock.changedAt)) / 1000;
    return { advance: paused ? 0 : (clock.rate * wallStep) / 1000, now, paused };
  }

  // wall: monotonic ms; race: the session clock (s); bikes: [{number, lap, time (race s
  // of its last crossing), pace (s), inPits}]. Gives Map number -> {fraction, dimmed, laps}.
  function tick(wall, race, bikes) {
    const { advance, now, paused } = readClock(wall, race);
    const fast = clock && clock.rate >= FAST_RATE;
    const shown = new Map();
    for (const bike of bikes) {
      if (!Number.isFinite(bike.lap) || !Number.isFinite(bike.time) || !(bike.pace > 0)) continue;
      const into = now === null ? 0 : Math.max(0, (now - bike.time) / bike.pace);
      const target = bike.lap + Math.min(into, LINE_MARGIN);
      let dot = dots.get(bike.number);
      if (!dot) {
        dot = { laps: target, misses: 0, parked: Boolean(bike.inPits) };
        dots.set(bike.number, dot);
      } else if (bike.inPits) {
        dot.parked = true;
      } else if (dot.parked) {
        // Out of the pits at its next crossing: set off from the line.
        dot.parked = false;
        dot.laps = Math.max(Math.ceil(dot.laps), target);
      } else if (!paused && advance > 0) {
        const error = target - dot.laps;
        if (fast && Math.abs(error) > JUMP_LAPS) dot.misses += 1;
        else dot.misses = 0;
        if (dot.misses >= 2 && error > 0) {
          // Confirmed twice at high speed: the clock jumped, the dot takes its place ahead.
          dot.laps = target;
          dot.misses = 0;
        } else {
          const factor = 1 + Math.max(-MAX_CORRECTION, Math.min(MAX_CORRECTION, error * GAIN));
          dot.laps += (advance / bike.pace) * factor;
        }
      }
      const parked = Boolean(bike.inPits) && dot.parked;
      shown.set(bike.number, Object.freeze({ fraction: parked ? 0 : dot.laps - Math.floor(dot.laps), laps: dot.laps, dimmed: Boolean(bike.inPits) }));
    }
    for (const number of [...dots.keys()]) if (!bikes.some((bike) => bike.number === number)) dots.delete(number);
    return shown;
  }

  return Object.freeze({
    tick,
    // A new session or a seek: every dot is placed again from the timing.
    reset() {
      clock = null;
      dots.clear();
    },
    paused: () => (clock ? (lastWall ?? 0) - clock.changedAt > pauseAfterMs : true),
  });
}

// A bike's pace for the map: the median of its last timed laps (in, out and aberrant laps
// left out), in seconds; null with none.
export function mapPace(history, count = 5) {
  const laps = [];
  for (let k = history.laps.length - 1; k >= 0 && laps.length < count; k -= 1) {
    const lap = history.laps[k];
    if (lap.ms !== null && !lap.aberrant && !lap.inLap && !lap.outLap && lap.lap >= 1) laps.push(lap.ms);
  }
  if (!laps.length) return null;
  laps.sort((a, b) => a - b);
  return laps[Math.floor(laps.length / 2)] / 1000;
}
