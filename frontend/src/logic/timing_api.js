// The championship timing API as this program reads it (docs/timing_api.md is the
// contract): the addresses of its three requests and the mapping of its answers to
// the race state's batch. Pure: the live source (live/) fetches, this module reads.
//
// What the mapping guarantees whatever the feed sends:
// - a passing the answer holds twice counts once, a bike twice appears once (the first
//   copy kept, its missing values filled from the later ones);
// - the PIT IN / PIT OUT badges follow only the passings' pit flags, of passings newer
//   than what the state holds: a line the timing re-sends, with its stale pit flags,
//   never lights a badge, and at the chequered flag every badge goes out;
// - a sector crossing updates only the lap in progress (`partials`, never `cols`), and
//   a sector the timing still shows from the previous lap is left out;
// - texts stay texts (names and messages are shown with textContent by the page).
import { PASSING_COLUMNS, bikeNumber, fillMissing } from './snapshot.js';
import { formatClock } from './lap_time.js';
import { flagState } from './track_flags.js';

export const API_VERSION = 'v1';
export const KEY_HEADER = 'X-Api-Key';

// Event and session values come from the API and go into paths: each is encoded, so no
// value can add a path segment or a query of its own.
const segment = (value) => encodeURIComponent(String(value));

export function eventsPath() {
  return `/${API_VERSION}/events`;
}

export function sessionsPath(eventId) {
  return `/${API_VERSION}/events/${segment(eventId)}/sessions`;
}

// Without a cursor: the first page of the whole session; with one: what came after it.
export function timingPath(sessionId, cursor = null) {
  const path = `/${API_VERSION}/sessions/${segment(sessionId)}/timing`;
  return cursor === null || cursor === undefined || cursor === '' ? path : `${path}?since=${segment(cursor)}`;
}

// A key is one line of what an HTTP header carries; the page refuses anything else
// before sending rather than let the browser fail with a network error.
export function keyProblem(key) {
  if (typeof key !== 'string' || key.trim() === '') return 'missing';
  return /^[\x21-\x7e]([\x20-\x7e]*[\x21-\x7e])?$/.test(key.trim()) ? null : 'unsendable';
}

const MAX_TEXT = 500;
const MAX_NAME = 160;

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function text(value, max = MAX_NAME) {
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const result = String(value).replace(/[\u0000-\u001f\u007f]+/g, ' ').replace(/ {2,}/g, ' ').trim();
  return result === '' ? null : result.slice(0, max);
}

function finite(value) {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

function seconds(ms) {
  const value = finite(ms);
  return value === null ? null : value / 1000;
}

function whole(value, min = 0) {
  return Number.isInteger(value) && value >= min ? value : null;
}

function list(value) {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

// The gap to the leader as the tower shows it: "-" for the leader, "+96.2" in seconds
// (tenths), "+1 Lp." in laps; "" when the timing gives none.
export function gapText({ position, gapMs, gapLaps }) {
  if (position === 1) return '-';
  if (Number.isInteger(gapLaps) && gapLaps > 0) return `+${gapLaps} Lp.`;
  const ms = finite(gapMs);
  if (ms === null || ms < 0) return '';
  const tenths = Math.round(ms / 100);
  return `+${Math.floor(tenths / 10)}.${tenths % 10}`;
}

const SESSION_TYPES = new Map(Object.entries({
  race: 'race', qualifying: 'qualifying', superpole: 'superpole', warmup: 'warmup', 'warm-up': 'warmup',
  practice: 'practice', free_practice: 'practice', test: 'practice',
}));

// The kind of session as the race model reads it (it ranks practice and qualifying by
// best lap); an unknown type is left to the model to tell from the session's name.
export function sessionType(type) {
  const word = typeof type === 'string' ? type.trim().toLowerCase() : '';
  return SESSION_TYPES.get(word) ?? (word === '' ? null : word.slice(0, 40));
}

// ---- lists ----------------------------------------------------------------------------

function entries(answer, member) {
  if (!isObject(answer) || !Array.isArray(answer[member])) return null;
  const seen = new Set();
  const result = [];
  for (const item of list(answer[member])) {
    const id = text(item.id, 200);
    if (id === null || seen.has(id)) continue;
    seen.add(id);
    result.push({ id, name: text(item.name) ?? id, type: sessionType(item.type), status: text(item.status, 20) });
  }
  return result;
}

// [{id, name}] of GET /v1/events, or null when the answer is not one.
export function readEvents(answer) {
  return entries(answer, 'events');
}

// [{id, name, type, status}] of GET /v1/events/{event}/sessions, or null.
export function readSessions(answer) {
  return entries(answer, 'sessions');
}

// ---- timing ---------------------------------------------------------------------------

const passingKey = (number, lap) => `${number}\u001f${lap}`;

function readPassing(item) {
  const n = bikeNumber(typeof item.number === 'number' || typeof item.number === 'string' ? item.number : null);
  const lap = whole(item.lap);
  if (n === '' || n.length > 12 || lap === null) return null;
  const sectors = Array.isArray(item.sectors_ms) ? item.sectors_ms : [];
  const flag = (value) => (value === true || value === 1 ? 1 : 0);
  return {
    n, lap, run: whole(item.stint, 1), ss: whole(item.stint_lap, 0), t: seconds(item.lap_time_ms),
    i1: seconds(sectors[0]), i2: seconds(sectors[1]), i3: seconds(sectors[2]), i4: seconds(sectors[3]),
    i5: finite(item.top_speed_kmh), race: seconds(item.race_time_ms), pos: whole(item.position, 1),
    pos_cat: whole(item.category_position, 1), spd: finite(item.average_speed_kmh),
    pin: flag(item.pit_in_passing), pout: flag(item.pit_out_passing), pinf: flag(item.pit_in_flag),
    poutf: flag(item.pit_out_flag), tst: seconds(item.pit_stand_total_ms), di: whole(item.rider, 1),
  };
}

function readEntry(item) {
  const number = bikeNumber(typeof item.number === 'number' || typeof item.number === 'string' ? item.number : null);
  if (number === '' || number.length > 12) return null;
  const position = whole(item.position, 1);
  const catPos = whole(item.category_position, 1);
  const brand = text(item.brand, 40);
  const bike = {
    number, team: text(item.team), brand: brand === null ? null : brand.toUpperCase(), cat: text(item.category, 20),
    pos: position, catPos, _catPos: catPos,
    drivers: Array.isArray(item.riders) ? item.riders.map((rider) => text(rider) ?? '').slice(0, 8) : undefined,
    currentDriverIdx: whole(item.current_rider, 0), tires: text(item.tyres, 40), totalLaps: whole(item.laps, 0),
    pitStops: whole(item.total_pit_stop, 0),
    gapFirst: ['position', 'gap_first_ms', 'gap_first_laps'].some((key) => key in item)
      ? gapText({ position, gapMs: item.gap_first_ms, gapLaps: item.gap_first_laps }) : null,
    lastLap: seconds(item.last_lap_ms), curRun: whole(item.stint, 1), curStintLaps: whole(item.stint_laps, 0),
    lastEpochMs: finite(item.last_passing_epoch_ms), _lastRace: seconds(item.last_race_time_ms),
  };
  // What the answer leaves out stays as the state holds it.
  for (const key of Object.keys(bike)) if (bike[key] === null || bike[key] === undefined) delete bike[key];
  bike.number = number;
  return bike;
}

// Sector times of the lap in progress. A sector line the timing has not crossed yet still
// shows the previous lap's time: a sector counts only while the sum up to it fits in the
// lap time at the bike's latest sector line (in_lap_ms).
const SECTOR_SLACK_MS = 5;
function readPartial(item) {
  const n = bikeNumber(typeof item.number === 'number' || typeof item.number === 'string' ? item.number : null);
  const lap = whole(item.lap, 1);
  const inLap = finite(item.in_lap_ms);
  if (n === '' || lap === null || inLap === null) return null;
  const given = Array.isArray(item.sectors_ms) ? item.sectors_ms : [];
  const partial = { n, lap, i1: null, i2: null, i3: null, i4: null };
  let sum = 0;
  for (let i = 0; i < 4; i += 1) {
    const ms = finite(given[i]);
    if (ms === null || ms <= 0) break;
    sum += ms;
    if (sum > inLap + SECTOR_SLACK_MS) break;
    partial[`i${i + 1}`] = ms / 1000;
  }
  const race = seconds(item.race_time_ms);
  if (race !== null) partial.race = race;
  return partial.i1 === null ? null : partial;
}

// One answer's race-control messages and flag changes, in the live context's form:
// {id, t (seconds of race time), text} and {id, t, flag}.
function readLog(answer) {
  const messages = [];
  for (const item of list(answer.messages)) {
    const message = text(item.text, MAX_TEXT);
    const t = seconds(item.race_time_ms);
    if (message === null) continue;
    messages.push({ id: text(item.id, 100) ?? `${t}\u001f${message}`, t, text: message });
  }
  const flags = [];
  for (const item of list(answer.flags)) {
    const flag = text(item.flag, 40);
    const t = seconds(item.race_time_ms);
    if (flag === null || t === null) continue;
    flags.push({ id: text(item.id, 100) ?? `${t}\u001f${flag}`, t, flag });
  }
  return { messages, flags };
}

// Checks a timing answer for the session asked; gives {error} (French) or the parts
// the live source needs.
export function readTiming(answer, sessionId) {
  if (!isObject(answer)) return { error: 'Réponse illisible du chronométrage' };
  const session = isObject(answer.session) ? answer.session : {};
  if (String(session.id ?? '') !== String(sessionId)) return { error: 'Le chronométrage a répondu pour une autre session' };
  const cursor = typeof answer.cursor === 'string' || typeof answer.cursor === 'number' ? String(answer.cursor) : null;
  if (cursor === null || cursor.length > 200) return { error: 'Réponse du chronométrage sans curseur' };
  const clock = isObject(answer.clock) ? answer.clock : {};
  const serverTime = typeof answer.server_time === 'string' ? Date.parse(answer.server_time) : NaN;
  return {
    session: {
      name: text(session.name), type: sessionType(session.type), eventName: text(session.event_name),
      circuit: text(session.circuit), status: text(session.status, 20),
    },
    clock: {
      raceMs: finite(clock.race_time_ms), elapsedMs: finite(clock.elapsed_ms), remainingMs: finite(clock.remaining_ms),
      running: clock.running === true,
    },
    serverTimeMs: Number.isFinite(serverTime) ? serverTime : null,
    flag: text(answer.flag, 40),
    leaderLap: whole(answer.leader_lap, 0),
    passings: list(answer.passings).map(readPassing).filter(Boolean),
    entries: list(answer.entries).map(readEntry).filter(Boolean),
    partials: list(answer.sectors).map(readPartial).filter(Boolean),
    ...readLog(answer),
    cursor,
    more: answer.more === true,
  };
}

// The race header of an answer; a finished session's clock reads 00:00:00 remaining.
function raceHeader(timing) {
  const race = {};
  const { session, clock } = timing;
  if (session.name !== null) race.name = session.name;
  if (session.type !== null) race.session_type = session.type;
  if (session.eventName !== null) race.event_name = session.eventName;
  if (session.circuit !== null) race.circuit = session.circuit;
  if (timing.flag !== null) race.flag = timing.flag;
  if (clock.elapsedMs !== null) race.elapsed = formatClock(clock.elapsedMs);
  if (clock.remainingMs !== null) race.remaining = formatClock(clock.remainingMs);
  if (session.status === 'finished') race.remaining = '00:00:00';
  if (timing.leaderLap !== null) race.leaderLap = timing.leaderLap;
  return race;
}

// held(number) -> the highest lap the state holds for the bike (null for none);
// chequered: whether the session has seen the chequered flag (before or in this answer).
// Gives the batch: {race, bikes, cols, partials, source}.
export function timingBatch(timings, { held = () => null, chequered = false } = {}) {
  const byKey = new Map();
  const order = [];
  for (const timing of timings) {
    for (const passing of timing.passings) {
      const key = passingKey(passing.n, passing.lap);
      const kept = byKey.get(key);
      if (kept) byKey.set(key, fillMissing(kept, passing));
      else {
        byKey.set(key, passing);
        order.push(key);
      }
    }
  }
  const passings = order.map((key) => byKey.get(key));
  const cols = Object.fromEntries(PASSING_COLUMNS.map((column) => [column, passings.map((passing) => passing[column] ?? null)]));

  const bikes = new Map();
  for (const timing of timings) {
    for (const entry of timing.entries) {
      const kept = bikes.get(entry.number);
      bikes.set(entry.number, kept ? { ...kept, ...entry } : entry);
    }
  }
  // The badges follow the newest passing of each bike that the state did not hold yet.
  const newest = new Map();
  for (const passing of passings) {
    const before = held(passing.n);
    if (before !== null && passing.lap <= before) continue;
    const latest = newest.get(passing.n);
    if (!latest || passing.lap >= latest.lap) newest.set(passing.n, passing);
  }
  for (const [number, passing] of newest) {
    const bike = bikes.get(number) ?? { number };
    bikes.set(number, { ...bike, pitIn: passing.pin === 1, pitOut: passing.pout === 1, lastDi: passing.di ?? bike.lastDi });
  }
  let race = {};
  for (const timing of timings) race = { ...race, ...raceHeader(timing) };
  const finished = chequered || flagState(race.flag, race.remaining) === 'chequered';
  if (finished) {
    for (const [number, bike] of bikes) bikes.set(number, { ...bike, pitIn: false, pitOut: false, pitEst: null });
  }
  const partials = [];
  const lastTiming = timings[timings.length - 1];
  for (const partial of lastTiming ? lastTiming.partials : []) {
    const before = held(partial.n);
    if (before === null || partial.lap > before) partials.push(partial);
  }
  return { race, bikes: [...bikes.values()], cols, partials, source: 'api-live' };
}

// Merges what an answer brings to the live context (race-control messages and flag
// changes, kept by their id in race-time order): gives the new lists and whether they
// changed. A header flag that no kept change explains (a change older than what the
// API keeps, or a feed that sends none) is recorded once at the answer's race time, so
// the chip and the history agree and the moment never moves at later polls.
export function mergeLog(context, timing) {
  const add = (kept, items) => {
    const ids = new Set(kept.map((item) => item.id));
    const fresh = items.filter((item) => {
      if (ids.has(item.id)) return false;
      ids.add(item.id);
      return true;
    });
    if (!fresh.length) return kept;
    return [...kept, ...fresh].sort((a, b) => (a.t ?? Infinity) - (b.t ?? Infinity));
  };
  const messages = add(context.messages, timing.messages);
  let flags = add(context.flags, timing.flags);
  const header = raceHeader(timing);
  const state = flagState(header.flag, header.remaining);
  const last = flags.length ? flagState(flags[flags.length - 1].flag, flags[flags.length - 1].remaining) : '';
  const raceS = seconds(timing.clock.raceMs);
  if (state !== '' && state !== last && raceS !== null) {
    flags = [...flags, { id: `header\u001f${raceS}\u001f${header.flag}`, t: raceS, flag: header.flag, remaining: header.remaining ?? null }];
  }
  return { messages, flags, changed: messages !== context.messages || flags !== context.flags };
}

// The race model's flag history ({flag, state, t, elapsed}) from the flag changes kept:
// one entry a change of state.
export function flagHistoryOf(flags) {
  const history = [];
  let previous = null;
  for (const change of flags) {
    const state = flagState(change.flag, change.remaining);
    if (state === previous) continue;
    history.push({ flag: change.flag, state, t: change.t, elapsed: null });
    previous = state;
  }
  return history;
}
