// The rider recap: each rider's seat time, share, stints and longest run of stints in a
// row, the "EN PISTE" time of the rider on the bike, and his stints' means and σ.
//
// Seat time counts each lap from line to line (the race time of its crossing minus the
// previous one's), so the out lap that starts a stint carries the untimed pit-in lap
// and the stop, and a lap without a time still counts. While a source drives the
// session clock, the rider on the bike also gets the time since the bike's last
// crossing; never once the bike is out of the race (silent) or the flag has fallen, and
// never from a recorded session, whose clock stands at its last passing.
import { analysisMemo } from './derived.js';
import { isFinisher, isSilent, lastCrossing, raceFinished, redPeriods, silenceSeconds } from './race_end.js';
import { currentRiderIndex } from './riders.js';
import { racingStints } from './stints.js';
import { bikeData, lapAxis, recordedLaps, riderName } from './view_data.js';

// σ bands of the stint cells, in ms: under 1 s steady, from 2 s irregular.
export const SIGMA_BANDS = Object.freeze({ steady: 1000, irregular: 2000 });

export function sigmaBand(sigmaMs) {
  if (!Number.isFinite(sigmaMs)) return null;
  if (sigmaMs < SIGMA_BANDS.steady) return 'lo';
  return sigmaMs < SIGMA_BANDS.irregular ? 'mid' : 'hi';
}

// Seconds since the bike's last crossing that still count now (nobody rides under a red
// flag), else 0.
function runningSeconds(view, entry, { clock, now }) {
  if (clock === null || clock === undefined || !Number.isFinite(now) || raceFinished(view) || isSilent(view, entry, now)) return 0;
  const last = lastCrossing(view, entry);
  return last === null ? 0 : Math.max(0, silenceSeconds(last, now, redPeriods(view)));
}

// [{di, seconds}] line to line over the recorded laps from lap 1, each session's clock
// starting at 0.
function lineToLine(history, cols) {
  const laps = [];
  let previous = 0;
  let session;
  for (const lap of recordedLaps(history)) {
    const race = cols.race[lap.row];
    if (typeof race !== 'number' || !Number.isFinite(race)) continue;
    if (lap.session !== session) previous = 0;
    session = lap.session;
    laps.push({ lap, di: lap.di, seconds: Math.max(0, race - previous) });
    previous = race;
  }
  return laps;
}

function longestRuns(stints) {
  const longest = new Map();
  let run = 0;
  stints.forEach((stint, i) => {
    run = i > 0 && stints[i - 1].rider === stint.rider ? run + 1 : 1;
    if (stint.rider !== null) longest.set(stint.rider, Math.max(longest.get(stint.rider) ?? 0, run));
  });
  return longest;
}

// The rider on the bike and his time since the last change of rider, the stops in it
// left out; null when nobody is on track (the flag has fallen, the bike is out).
function onTrack(view, data, timed, extra, options) {
  const { bike, entry, history } = data;
  if (raceFinished(view) || isSilent(view, entry, options.now)) return null;
  const index = currentRiderIndex(bike, view, entry);
  if (index === null) return null;
  const di = index + 1;
  let seconds = extra;
  let start = timed.length;
  while (start > 0 && timed[start - 1].di === di) start -= 1;
  const since = timed[start] ? lapAxis(timed[start].lap) : Infinity;
  for (let k = start; k < timed.length; k += 1) seconds += timed[k].seconds;
  for (const stop of history.stops) {
    if (lapAxis(stop, stop.outLap) >= since && Number.isFinite(stop.duration)) seconds -= stop.duration;
  }
  return { di, seconds: Math.max(0, seconds) };
}

function recapOf(view, data, options) {
  const { bike, entry, history } = data;
  const timed = lineToLine(history, view.snapshot.cols);
  const extra = runningSeconds(view, entry, options);
  const current = onTrack(view, data, timed, extra, options);
  const seat = new Map();
  for (const { di, seconds } of timed) if (di !== null) seat.set(di, (seat.get(di) ?? 0) + seconds);
  if (current && extra > 0) seat.set(current.di, (seat.get(current.di) ?? 0) + extra);
  const stints = racingStints(history);
  const runs = longestRuns(stints);
  const total = [...seat.values()].reduce((sum, value) => sum + value, 0);
  const riders = [...seat.entries()]
    .map(([di, seconds]) => Object.freeze({
      di,
      name: riderName(bike, di),
      seconds,
      share: total > 0 ? Math.round((100 * seconds) / total) : 0,
      stints: stints.filter((stint) => stint.rider === di).length,
      longestRun: runs.get(di) ?? 0,
      onTrack: current?.di === di ? current.seconds : null,
    }))
    .sort((a, b) => b.seconds - a.seconds || a.di - b.di);

  // The table: the rider's cell in each stint he rode, its clean mean, laps and σ.
  const analysis = analysisMemo(history, options.percent, options.exclude);
  const byRider = new Map();
  for (const stint of analysis.stints) {
    if (stint.lap0 || stint.rider === null) continue;
    if (!byRider.has(stint.rider)) byRider.set(stint.rider, []);
    byRider.get(stint.rider).push(stint);
  }
  const rows = [...byRider.keys()].sort((a, b) => a - b).map((di) => {
    const ridden = byRider.get(di);
    const means = ridden.map((stint) => stint.stats.mean).filter(Number.isFinite);
    const best = means.length ? Math.min(...means) : null;
    const cells = new Map(ridden.map((stint) => [stint.number, Object.freeze({
      meanMs: stint.stats.mean,
      laps: stint.laps,
      sigmaMs: stint.stats.sigma,
      band: sigmaBand(stint.stats.sigma),
      best: best !== null && stint.stats.mean === best,
    })]));
    return Object.freeze({ di, name: riderName(bike, di), cells, stints: ridden.length });
  });
  return Object.freeze({
    number: bike.number, team: String(bike.team ?? ''), totalSeconds: total, riders: Object.freeze(riders),
    rows: Object.freeze(rows), stintCount: history.stints.length,
  });
}

// numbers: the selected bikes; options: {percent, exclude, finishersOnly, clock, now}.
// Gives {bikes, stintCount}: a recap per bike and the number of stint columns.
export function riderRecap(view, numbers, options) {
  const bikes = [];
  for (const number of numbers) {
    const data = bikeData(view, number);
    if (!data) continue;
    if (options.finishersOnly && !isFinisher(view, data.entry, options.now)) continue;
    bikes.push(recapOf(view, data, options));
  }
  return Object.freeze({ bikes: Object.freeze(bikes), stintCount: Math.max(0, ...bikes.map((bike) => bike.stintCount)) });
}
