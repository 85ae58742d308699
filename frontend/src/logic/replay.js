// Replay of a recorded session: what the race state holds at any race time of a session
// file, and the batches that take it from one race time to a later one. Pure (no clock,
// no page): the replay feature runs the clock and writes through its claim.
//
// A file's race header and bike records hold the final state (flag "STOP", nothing
// remaining, final laps, gaps and pit badges). The replay keeps only their identity (the
// session's names, each bike's number, team, make, class, riders, tyres) and rebuilds
// the rest from the passings reached by the clock, as the timing would have shown it:
//   - passings in race-time order; those without a race time (lap 0, before the start)
//     are all reached at the start;
//   - standings: more laps first, then the earlier crossing of the last one (practice
//     and qualifying: the best lap so far); the gap to the leader as the line shows it,
//     "+N Lp." for a bike N laps down when it crossed, seconds otherwise, and never fewer
//     laps than the leader's laps at the clock say: a bike that stopped (silent, as the
//     tower reads it) is that many laps down, one still running at least one fewer;
//   - the header's clock from the replay clock, shifted to the file's own clock (which
//     counts from before the start) so it ends where the file's header stands, and
//     "remaining" counted down to the last passing; the file's flag history at its own
//     times, green before; a finished session whose history holds no chequered flag gets
//     it at the leader's crossing of the leader's lap (and its leader lap stays there);
//     the file's final header and bike records only once the clock reaches the last
//     passing, with its own flag history;
//   - the page's members: the race log and notes from the start, the flag history and
//     the counter's pit events as their moment comes;
//   - the lap in progress: each lap starts at its own race − t (the previous record is
//     often not the previous lap) and its sectors show as partial crossings at their
//     instants; a sector after an untimed one shows with the lap at the line;
//   - the pit lane of a stop: the stored record of a stop (its pit-entry flag) says the
//     bike went in, not when. The pit lap ends at the pit exit and the out lap takes a
//     typical lap, as the stop's duration reads them: the lap in progress carries the
//     pit entry from the end of the laps the record spans but one (one typical lap
//     after the last crossing when the timing left the pit-in lap out, at once when it
//     reported it) and the pit exit from a typical lap before the record's crossing.
import { upperMedian } from './clean_laps.js';
import { formatClock as formatClockOfMilliseconds } from './lap_time.js';
import { isSilentFor, silenceSeconds } from './race_end.js';
import { checkSessionFile } from './session_files.js';
import { SESSION_COLUMN, bikeNumber, passingCount } from './snapshot.js';
import { sessionKind } from './ranking.js';
import { clockSeconds, flagPeriods, flagState, raceFlagState } from './track_flags.js';

export const REPLAY_SPEEDS = Object.freeze([1, 2, 5, 10, 20, 30, 60, 120, 300, 600, 1200, 3600]);
export const DEFAULT_SPEED = 60;
export const DEMO_SPEED = 10;

const RACE_IDENTITY = ['name', 'session_type', 'event_name', 'circuit'];
const BIKE_TEXTS = ['team', 'brand', 'cat', 'tires'];
const SECTORS = ['i1', 'i2', 'i3', 'i4'];
// The derived fields of a bike record, compared to send only the bikes that changed.
const DERIVED = ['pos', 'catPos', '_catPos', 'totalLaps', 'pitStops', 'gapFirst', 'bestLap', 'lastLap', 'lastDi', 'curRun',
  'curStintLaps', '_lastRace', 'lastEpochMs', 'pitIn', 'pitOut', 'pitEst', 'currentDriverIdx'];

const START_TIME = /^(\d{1,2}):([0-5]\d):([0-5]\d)$/;

// "h:mm:ss" (hours of one or two digits) to seconds: {seconds} or {error}.
export function parseStartTime(text) {
  const match = typeof text === 'string' ? START_TIME.exec(text.trim()) : null;
  if (!match) return { error: `Heure de départ « ${String(text ?? '').trim()} » illisible : elle s'écrit h:mm:ss, par exemple 2:30:00.` };
  return { seconds: Number(match[1]) * 3600 + Number(match[2]) * 60 + Number(match[3]) };
}

// Seconds to "HH:MM:SS", whole seconds: the page's one clock format, which counts in milliseconds.
export const formatClock = (seconds) => formatClockOfMilliseconds(seconds * 1000);

const finite = (value) => typeof value === 'number' && Number.isFinite(value);

// A short stable key of a session: its names, size and end, to tell a backup's session
// from another one.
function hashText(text) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}

function identityOf(race, passings, end, numbers) {
  const text = (key) => (typeof race[key] === 'string' ? race[key] : '');
  const identity = { event: text('event_name'), session: text('name') || text('session_type'), circuit: text('circuit'), passings, end };
  return Object.freeze({ ...identity, key: hashText(JSON.stringify([identity, numbers])) });
}

// The bike's identity, known fields of the expected types only.
function bikeIdentity(bike, number) {
  const identity = { number };
  for (const key of BIKE_TEXTS) if (typeof bike[key] === 'string') identity[key] = bike[key];
  if (Array.isArray(bike.drivers)) identity.drivers = bike.drivers.filter((name) => typeof name === 'string');
  return identity;
}

// A checked session document (see logic/session_files.js) made ready to replay:
// {replay} or {error} when it holds no timed passing.
export function prepareReplay(document) {
  const { race = {}, bikes = [], cols = {}, source = '' } = document;
  const count = passingCount(cols);
  const times = cols.race ?? [];
  const untimed = [];
  const timed = [];
  for (let row = 0; row < count; row += 1) (finite(times[row]) ? timed : untimed).push(row);
  if (!timed.length) return { error: 'Cette séance ne contient aucun passage chronométré : rien à rejouer.' };
  timed.sort((a, b) => times[a] - times[b] || a - b);
  const order = Int32Array.from([...untimed, ...timed]);
  const at = Float64Array.from(order, (row) => (finite(times[row]) ? times[row] : -Infinity));
  const end = at[at.length - 1];

  const identities = new Map();
  const epochBase = new Map();
  for (const bike of bikes) {
    const number = bikeNumber(bike.number);
    if (number === '' || identities.has(number)) continue;
    identities.set(number, bikeIdentity(bike, number));
    if (finite(bike.lastEpochMs) && finite(bike._lastRace)) epochBase.set(number, bike.lastEpochMs - Math.round(bike._lastRace * 1000));
  }
  const numbers = cols.n ?? [];
  // Each bike's typical lap (the upper median of its timed laps outside the pit lane), ms.
  const lapTimes = new Map();
  const flagged = (row) => Boolean(cols.pin?.[row] || cols.pout?.[row] || cols.pinf?.[row] || cols.poutf?.[row]);
  for (let row = 0; row < count; row += 1) {
    const number = bikeNumber(numbers[row]);
    if (number !== '' && !identities.has(number)) identities.set(number, { number });
    const t = cols.t?.[row];
    if (number === '' || !(cols.lap?.[row] >= 1) || !finite(t) || !(t > 0) || flagged(row)) continue;
    if (!lapTimes.has(number)) lapTimes.set(number, []);
    lapTimes.get(number).push(Math.round(t * 1000));
  }
  const typical = new Map([...lapTimes].map(([number, times]) => [number, upperMedian(times)]));
  const raceIdentity = {};
  for (const key of RACE_IDENTITY) if (typeof race[key] === 'string') raceIdentity[key] = race[key];
  const flagHistory = (Array.isArray(document.flagHistory) ? document.flagHistory : [])
    .filter((entry) => entry && typeof entry === 'object')
    .map((entry, index) => ({ entry, index, t: finite(entry.t) ? entry.t : -Infinity }))
    .sort((a, b) => a.t - b.t || a.index - b.index);
  const finish = finishOf(race, bikes, cols, count, flagHistory);
  const playedFlags = finish?.derived
    ? [...flagHistory, { entry: { flag: 'CHEQUERED', state: 'chequered', t: finish.t, elapsed: null }, index: flagHistory.length, t: finish.t }]
    : flagHistory;
  const elapsedAtEnd = clockSeconds(race.elapsed);
  const pitEvents = (Array.isArray(document.pitEvents) ? document.pitEvents : []).filter((event) => event && typeof event === 'object');
  const members = {};
  for (const key of ['raceLog', 'notes', 'fuelNotes']) if (document[key] !== undefined) members[key] = document[key];

  return {
    replay: Object.freeze({
      document, cols, count, order, at, end, source,
      kind: sessionKind(race),
      race: raceIdentity,
      finalRace: race,
      finalBikes: bikes,
      identities,
      epochBase,
      typical,
      remainingAtEnd: clockSeconds(race.remaining) ?? 0,
      // The file's clock at the last passing, less the race time: what it counted before the start.
      elapsedOffsetMs: elapsedAtEnd !== null && elapsedAtEnd >= end ? Math.round(elapsedAtEnd * 1000) - Math.round(end * 1000) : 0,
      finish,
      flagHistory: playedFlags,
      fileFlagHistory: flagHistory,
      redPeriods: flagPeriods(playedFlags.map((item) => item.entry), 'red'),
      pitEvents,
      members,
      identity: identityOf(race, count, end, [...identities.keys()]),
    }),
  };
}

// When the chequered flag fell: {t, lap (the leader's, or null), derived}. The file's flag
// history says so, or, for a finished session without it, the leader's crossing of the
// leader's lap (the header's leader lap, the first of the classification); null while
// the session was not finished.
function finishOf(race, bikes, cols, count, flagHistory) {
  const flagged = flagHistory.find((item) => Number.isFinite(item.t) && (item.entry.state ?? flagState(item.entry.flag, item.entry.remaining)) === 'chequered');
  if (flagged) return { t: flagged.t, lap: null, derived: false };
  if (raceFlagState(race) !== 'chequered') return null;
  const position = (bike) => (finite(bike?.pos) && bike.pos > 0 ? bike.pos : Infinity);
  const leader = [...bikes].sort((a, b) => position(a) - position(b))[0];
  const number = bikeNumber(leader?.number);
  if (number === '') return null;
  const rows = [];
  for (let row = 0; row < count; row += 1) if (bikeNumber(cols.n?.[row]) === number && finite(cols.race?.[row]) && Number.isInteger(cols.lap?.[row])) rows.push(row);
  if (!rows.length) return null;
  const lap = Number.isInteger(race.leaderLap) ? race.leaderLap : Math.max(...rows.map((row) => cols.lap[row]));
  const times = rows.filter((row) => cols.lap[row] === lap).map((row) => cols.race[row]);
  return times.length ? { t: Math.min(...times), lap, derived: true } : null;
}

// A file's parsed value checked like any session file, then made ready: {replay} or {error}.
export function prepareReplayFile(value) {
  const checked = checkSessionFile(value);
  return checked.error ? { error: checked.error } : prepareReplay(checked.document);
}

function emptyBike(identity, index) {
  return {
    identity, index, laps: 0, highest: -1, latest: -1, lastRace: null, bestT: null, grid: Infinity, pits: new Set(),
    crossTimes: [], crossLaps: [], raceByLap: new Map(), rows: [], next: 0,
  };
}

// Laps completed by the bike at a race time: the lap of its latest crossing by then.
function lapsAt(bike, time) {
  const { crossTimes, crossLaps } = bike;
  let low = 0;
  let high = crossTimes.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (crossTimes[middle] <= time) low = middle + 1;
    else high = middle;
  }
  return low ? crossLaps[low - 1] : 0;
}

// A cursor over one prepared replay: seek(time) gives the whole document at that race
// time (for a claim's load), advance(time) the batch from the last position to a later
// one (null when nothing changed). `ended` once the clock reached the last passing.
export function createReplayCursor(replay) {
  const { cols, order, at, end, identities, epochBase, kind, typical } = replay;
  const columnKeys = Object.keys(cols);
  const numberColumn = cols.n ?? [];
  const lapColumn = cols.lap ?? [];
  const tColumn = cols.t ?? [];
  const raceColumn = cols.race ?? [];
  const sessionColumn = cols[SESSION_COLUMN] ?? null;
  let bikes;
  let applied;
  let position;
  let ended;
  let sentBikes;
  let sentRace;
  let sentPartials;
  let flagsReached;
  let eventsReached;

  function reset() {
    bikes = new Map();
    let index = 0;
    for (const [number, identity] of identities) bikes.set(number, emptyBike(identity, index++));
    // Each bike's passings in replay order, to find the lap in progress.
    for (let k = 0; k < order.length; k += 1) {
      const bike = bikes.get(bikeNumber(numberColumn[order[k]]));
      if (bike) bike.rows.push(k);
    }
    applied = 0;
    position = -Infinity;
    ended = false;
    sentBikes = new Map();
    sentRace = {};
    sentPartials = new Map();
    flagsReached = -1;
    eventsReached = -1;
  }

  function take(k) {
    const row = order[k];
    const bike = bikes.get(bikeNumber(numberColumn[row]));
    if (!bike) return;
    const lap = lapColumn[row];
    const time = raceColumn[row];
    bike.latest = row;
    if (Number.isInteger(lap) && (bike.highest < 0 || lap >= lapColumn[bike.highest])) bike.highest = row;
    if (Number.isInteger(lap) && lap > bike.laps) bike.laps = lap;
    if (lap === 0 && finite(cols.pos?.[row])) bike.grid = cols.pos[row];
    if (cols.pin?.[row] === 1 && Number.isInteger(lap)) bike.pits.add(lap);
    if (lap >= 1 && finite(tColumn[row]) && tColumn[row] > 0 && (bike.bestT === null || tColumn[row] < bike.bestT)) bike.bestT = tColumn[row];
    if (finite(time) && Number.isInteger(lap)) {
      bike.crossTimes.push(time);
      bike.crossLaps.push(Math.max(lap, bike.crossLaps.length ? bike.crossLaps[bike.crossLaps.length - 1] : 0));
      if (!bike.raceByLap.has(lap)) bike.raceByLap.set(lap, time);
      if (bike.highest === row) bike.lastRace = time;
    }
  }

  function standings() {
    const list = [...bikes.values()];
    if (kind === 'timed') {
      list.sort((a, b) => (a.bestT ?? Infinity) - (b.bestT ?? Infinity) || a.index - b.index);
    } else {
      list.sort((a, b) => b.laps - a.laps || (a.lastRace ?? Infinity) - (b.lastRace ?? Infinity)
        || a.grid - b.grid || a.index - b.index);
    }
    return list;
  }

  function gapOf(bike, leader, place) {
    if (place === 0) return '-';
    if (kind === 'timed') return bike.bestT === null || leader.bestT === null ? '' : `+${(bike.bestT - leader.bestT).toFixed(3)}`;
    if (bike.laps === 0 || bike.lastRace === null) return '';
    // The leader's laps at the clock (its flag lap once the flag has fallen), against
    // which a bike that no longer crosses falls further behind.
    const flagLap = replay.finish?.lap ?? null;
    const leaderLaps = flagLap !== null && position >= replay.finish.t ? Math.min(leader.laps, flagLap) : leader.laps;
    const partial = sentPartials.get(bike.identity.number);
    const sign = partial && partial.lap > bike.laps ? Math.max(bike.lastRace, partial.race) : bike.lastRace;
    const until = replay.finish ? Math.min(position, replay.finish.t) : position;
    const stopped = isSilentFor(silenceSeconds(sign, until, replay.redPeriods));
    const down = Math.max(lapsAt(leader, bike.lastRace) - bike.laps, leaderLaps - bike.laps - (stopped ? 0 : 1));
    if (down >= 1) return `+${down} Lp.`;
    const leaderTime = leader.raceByLap.get(bike.laps);
    return leaderTime === undefined ? '' : `+${Math.max(0, bike.lastRace - leaderTime).toFixed(1)}`;
  }

  function derivedOf(bike, place, catPos, gap) {
    const h = bike.highest;
    const l = bike.latest;
    const value = (key, row) => (row >= 0 && cols[key] ? cols[key][row] ?? null : null);
    const base = epochBase.get(bike.identity.number);
    return {
      pos: place + 1,
      catPos,
      _catPos: catPos,
      totalLaps: bike.laps,
      pitStops: bike.pits.size,
      gapFirst: gap,
      bestLap: bike.bestT,
      lastLap: value('t', h),
      lastDi: value('di', h),
      curRun: value('run', h),
      curStintLaps: value('ss', h),
      _lastRace: bike.lastRace,
      lastEpochMs: base !== undefined && bike.lastRace !== null ? base + Math.round(bike.lastRace * 1000) : null,
      pitIn: l >= 0 ? value('pin', l) === 1 : false,
      pitOut: l >= 0 ? value('pout', l) === 1 : false,
      pitEst: null,
      currentDriverIdx: value('di', h),
    };
  }

  // Every bike whose derived record changed since it was last sent.
  function changedBikes(all) {
    const list = standings();
    const leader = list[0];
    const inClass = new Map();
    const out = [];
    list.forEach((bike, place) => {
      const cat = bike.identity.cat ?? '';
      const catPos = (inClass.get(cat) ?? 0) + 1;
      inClass.set(cat, catPos);
      const derived = derivedOf(bike, place, catPos, gapOf(bike, leader, place));
      const sent = sentBikes.get(bike.identity.number);
      if (!all && sent && DERIVED.every((key) => sent[key] === derived[key])) return;
      sentBikes.set(bike.identity.number, derived);
      out.push({ ...bike.identity, ...derived });
    });
    return { bikes: out, leaderLaps: leader?.laps ?? 0 };
  }

  const finished = (time) => replay.finish !== null && time >= replay.finish.t;

  function flagAt(time) {
    let flag = 'GREEN';
    for (let i = 0; i < replay.flagHistory.length && replay.flagHistory[i].t <= time; i += 1) {
      const value = replay.flagHistory[i].entry.flag;
      if (typeof value === 'string' && value) flag = value;
    }
    return flag;
  }

  function raceAt(time, leaderLaps) {
    return {
      ...replay.race,
      flag: flagAt(time),
      elapsed: formatClockOfMilliseconds(Math.round(time * 1000) + replay.elapsedOffsetMs),
      remaining: formatClock(replay.remainingAtEnd + end - time),
      leaderLap: finished(time) && replay.finish.lap !== null ? Math.min(leaderLaps, replay.finish.lap) : leaderLaps,
    };
  }

  // The pit loops the lap in progress has crossed by `time` when its record is a stop's:
  // {pinAt, poutAt} (race seconds) of those crossed, or null.
  function pitLoops(row, number, lap, start, time) {
    if (!(cols.pin?.[row] || cols.pinf?.[row])) return null;
    const lapMs = typical.get(number);
    const bike = bikes.get(number);
    if (!finite(lapMs) || !bike) return null;
    const spans = Math.max(1, lap - bike.laps);
    const pinAt = start + ((spans - 1) * lapMs) / 1000;
    const poutAt = Math.max(pinAt, raceColumn[row] - lapMs / 1000);
    if (time < pinAt) return null;
    return time < poutAt ? { pinAt } : { pinAt, poutAt };
  }

  // The lap in progress of each bike, as a partial crossing when a sector or a pit loop
  // is behind it.
  function changedPartials(time) {
    const out = [];
    for (const [number, bike] of bikes) {
      while (bike.next < bike.rows.length && bike.rows[bike.next] < applied) bike.next += 1;
      let partial = null;
      if (bike.next < bike.rows.length) {
        const row = order[bike.rows[bike.next]];
        const lap = lapColumn[row];
        const start = raceColumn[row] - tColumn[row];
        if (Number.isInteger(lap) && lap > bike.laps && finite(start) && start <= time) {
          let sum = 0;
          let crossed = 0;
          for (const key of SECTORS) {
            const value = cols[key]?.[row];
            if (!finite(value) || value <= 0 || start + sum + value > time) break;
            sum += value;
            crossed += 1;
          }
          const loops = pitLoops(row, number, lap, start, time);
          if (crossed || loops) {
            partial = { n: number, lap, start, sector: crossed, race: Math.max(start + sum, loops?.poutAt ?? loops?.pinAt ?? -Infinity) };
            SECTORS.forEach((key, i) => { partial[key] = i < crossed ? cols[key][row] : null; });
            if (loops) Object.assign(partial, { pin: 1, pinAt: loops.pinAt, pout: loops.poutAt === undefined ? 0 : 1 });
            if (sessionColumn) partial[SESSION_COLUMN] = sessionColumn[row];
          }
        }
      }
      const sent = sentPartials.get(number);
      if (!partial || (sent && sent.lap === partial.lap && sent.sector === partial.sector && sent.pout === partial.pout && sent.pin === partial.pin)) continue;
      sentPartials.set(number, partial);
      out.push(partial);
    }
    return out;
  }

  function reachedMembers(time) {
    const changes = {};
    let flags = Math.max(flagsReached, 0);
    while (flags < replay.flagHistory.length && replay.flagHistory[flags].t <= time) flags += 1;
    if (flags !== flagsReached) {
      flagsReached = flags;
      changes.flagHistory = replay.flagHistory.slice(0, flags).map((item) => item.entry);
    }
    const events = replay.pitEvents.filter((event) => {
      const bike = bikes.get(bikeNumber(event.n));
      return !Number.isInteger(event.lap) || (bike !== undefined && bike.laps >= event.lap);
    });
    if (events.length !== eventsReached) {
      eventsReached = events.length;
      changes.pitEvents = events;
    }
    return changes;
  }

  function columnsOf(from, to) {
    const out = {};
    for (const key of columnKeys) {
      const column = cols[key];
      const values = new Array(to - from);
      for (let k = from; k < to; k += 1) values[k - from] = column[order[k]];
      out[key] = values;
    }
    return out;
  }

  // Moves to `time` (never back) and gives the batch of what changed.
  function step(time, all) {
    const target = Math.min(Math.max(time, 0), end);
    const from = applied;
    while (applied < order.length && at[applied] <= target) take(applied++);
    position = Math.max(position, target);
    const batch = {};
    if (applied > from || all) batch.cols = columnsOf(from, applied);
    if (target >= end && !ended) {
      ended = true;
      batch.race = { ...replay.finalRace };
      batch.bikes = replay.finalBikes.map((bike) => ({ ...bike }));
      batch.flagHistory = replay.fileFlagHistory.map((item) => item.entry);
      batch.pitEvents = replay.pitEvents;
      return batch;
    }
    const { bikes: changed, leaderLaps } = applied > from || all ? changedBikes(all) : { bikes: [], leaderLaps: sentRace.leaderLap };
    if (changed.length) batch.bikes = changed;
    const race = raceAt(position, leaderLaps ?? 0);
    const raceChanges = {};
    for (const [key, value] of Object.entries(race)) if (all || sentRace[key] !== value) raceChanges[key] = value;
    if (Object.keys(raceChanges).length) {
      batch.race = raceChanges;
      sentRace = race;
    }
    Object.assign(batch, reachedMembers(position));
    const partials = changedPartials(position);
    if (partials.length) batch.partials = partials;
    return batch;
  }

  reset();

  return {
    // The whole session document at a race time (clamped to the session): passings up
    // to it, the rebuilt header and bikes, the members reached, the laps in progress.
    seek(time) {
      reset();
      const batch = step(time, true);
      const document = {
        ...replay.members,
        race: batch.race ?? {},
        bikes: batch.bikes ?? [],
        cols: batch.cols,
        source: replay.source,
      };
      for (const key of ['flagHistory', 'pitEvents', 'partials']) if (batch[key] !== undefined) document[key] = batch[key];
      return document;
    },
    // The batch from the last position to `time`; null when nothing changed.
    advance(time) {
      if (ended) return null;
      const batch = step(time, false);
      return Object.keys(batch).length ? batch : null;
    },
    get position() {
      return position;
    },
    get ended() {
      return ended;
    },
  };
}
