// The race state's data: the session document as the sources hand it over, kept
// de-duplicated, indexed by bike and lap, with the flags of every lap record computed
// once on arrival. Pure (no page, no clock), so node tests drive it directly; the
// claims and the change notifications are core/race_state.js.
//
// What a write commits is frozen: the race header, the bike list, each bike and its
// riders, the page's own members. The passing columns only grow, in place (copying a
// 24-hour race at every poll would cost more than the poll), so they cannot be frozen;
// their mutating methods (push, sort, splice...) throw instead. A Proxy would catch
// index writes too but would make every read of a column several times slower.
import { createLapReference, lapFlags, lapMs } from './lap_flags.js';
import {
  PASSING_COLUMNS, SESSION_COLUMN, bikeNumber, checkColumns, fillMissing, isKnownColumn, isMissing, normaliseSnapshot,
  passingCount,
} from './snapshot.js';
import { clockSeconds, flagState } from './track_flags.js';

export class ReadonlyColumn extends Array {
  // map, filter, slice... give plain arrays the reader may change.
  static get [Symbol.species]() {
    return Array;
  }
}
for (const name of ['push', 'pop', 'shift', 'unshift', 'splice', 'sort', 'reverse', 'fill', 'copyWithin']) {
  Object.defineProperty(ReadonlyColumn.prototype, name, {
    value() {
      throw new TypeError(`Les passages de la séance se lisent seulement (${name} refusé)`);
    },
  });
}
const grow = Array.prototype.push;
// Well under what a call may take as arguments in every engine the page runs in.
const CHUNK = 32768;

// Appends through the array's own push, which leaves room to grow: the next poll's few
// passings then cost no copy of the whole column.
function growColumn(column, values) {
  if (values.length === 1) grow.call(column, values[0] ?? null);
  else if (values.length <= CHUNK) grow.apply(column, values);
  else for (let start = 0; start < values.length; start += CHUNK) grow.apply(column, values.slice(start, start + CHUNK));
}

// Time columns where a zero is no value (an untimed lap or sector).
const TIME_COLUMNS = new Set(['t', 'i1', 'i2', 'i3', 'i4']);
const EMPTY = Object.freeze([]);

// A bike's laps of one session; stacked sessions give one entry per session and bike.
export function entryKey(number, session = '') {
  return session ? `${session}\u001f${number}` : number;
}

function toLap(value) {
  const lap = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return Number.isInteger(lap) && lap >= 0 ? lap : null;
}

// A copy of plain data, frozen all the way down.
function frozenCopy(value) {
  if (value === null || typeof value !== 'object') return value;
  if (Array.isArray(value)) return Object.freeze(value.map(frozenCopy));
  const proto = Object.getPrototypeOf(value);
  if (proto !== Object.prototype && proto !== null) return value;
  const copy = {};
  // A "__proto__" key of a shared file would set the copy's prototype: it does nothing.
  for (const key of Object.keys(value)) if (key !== '__proto__') copy[key] = frozenCopy(value[key]);
  return Object.freeze(copy);
}

// A copy in an object without a prototype: its keys are bike numbers, which a file names.
function withoutPrototype(object) {
  return Object.assign(Object.create(null), object);
}

function definedFields(object) {
  const result = {};
  for (const key of Object.keys(object)) if (object[key] !== undefined && key !== '__proto__') result[key] = object[key];
  return result;
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Checks a batch before anything changes: {batch} (its columns the checked ones) or {error}.
function checkBatch(batch) {
  if (!isPlainObject(batch)) return { error: 'Mise à jour illisible : ce n\u2019est pas un objet' };
  if (batch.race !== undefined && !isPlainObject(batch.race)) return { error: "Mise à jour illisible : la course (race) n'est pas un objet" };
  if (batch.bikes !== undefined && (!Array.isArray(batch.bikes) || !batch.bikes.every(isPlainObject))) {
    return { error: 'Mise à jour illisible : les motos (bikes) ne sont pas une liste d\u2019objets' };
  }
  if (batch.partials !== undefined && (!Array.isArray(batch.partials) || !batch.partials.every(isPlainObject))) {
    return { error: 'Mise à jour illisible : les passages partiels ne sont pas une liste d\u2019objets' };
  }
  if (batch.cols === undefined) return { batch };
  const checked = checkColumns(batch.cols);
  return checked.error ? { error: checked.error } : { batch: { ...batch, cols: checked.cols } };
}

// A session's data built from a whole document: {data, view} or {error}. data.apply(batch)
// then merges a batch of the same shape: race fields patched, bikes merged by number,
// passings appended (a passing already held only fills what its first copy lacks),
// partial crossings kept beside the passings, any other member replaced. It gives
// {view} or {error}; an error changes nothing.
// The race time of each snapshot's latest passing, kept as the passings come in, so the
// clock's reading of it costs nothing at hour 24 (see lastPassingTime).
const LATEST_PASSING = new WeakMap();
export function latestPassingOf(snapshot) {
  return LATEST_PASSING.has(snapshot) ? LATEST_PASSING.get(snapshot) : undefined;
}

export function loadRaceData(document) {
  const { snapshot, error } = normaliseSnapshot(document);
  if (error) return { error };
  const data = createRaceData();
  return { data, view: data.ingestDocument(snapshot) };
}

export function emptyRaceData() {
  return createRaceData();
}

function createRaceData() {
  let race = Object.freeze({});
  let bikes = EMPTY;
  const bikeAt = new Map();
  let source = '';
  let members = Object.freeze({});
  // Known column names only (see checkColumns), in an object without a prototype.
  const cols = Object.create(null);
  let colKeys = [];
  let count = 0;
  const flags = new ReadonlyColumn();
  // The rows a later copy filled, in the order it happened: a reader that holds an
  // earlier view learns which of its passings changed since (view.fillCount).
  const fillLog = new ReadonlyColumn();
  const reference = createLapReference();
  let referenceMs = null;
  const entries = new Map();
  const changed = new Set();
  const counters = new Map();
  let partials = Object.freeze(Object.create(null));
  // The latest race time seen: the moment of a flag change when the header gives no clock.
  let latestRace = null;
  let clock = 0;
  let view = null;

  for (const key of PASSING_COLUMNS) addColumn(key);

  function noteRaceTime(race) {
    if (typeof race === 'number' && Number.isFinite(race) && (latestRace === null || race > latestRace)) latestRace = race;
  }

  function addColumn(key) {
    const column = new ReadonlyColumn();
    for (let i = 0; i < count; i += 1) grow.call(column, null);
    cols[key] = column;
    colKeys = Object.keys(cols);
  }

  function entryFor(session, number) {
    const key = entryKey(number, session);
    let entry = entries.get(key);
    if (!entry) {
      entry = { key, number, session, byLap: new Map(), laps: [], rows: [], unsorted: false, events: EMPTY, frozen: null, stable: 0 };
      entries.set(key, entry);
    }
    return entry;
  }

  // Laps mostly arrive in order. One that comes before the last is appended all the
  // same and the entry sorted once the batch is in (sortLaps): putting each in its place
  // would move the whole list for every lap of a file written in reverse order.
  function insertLap(entry, lap, row) {
    entry.byLap.set(lap, row);
    const { laps, rows } = entry;
    if (laps.length && lap < laps[laps.length - 1]) entry.unsorted = true;
    laps.push(lap);
    rows.push(row);
  }

  function sortLaps(entry) {
    const { laps, rows } = entry;
    const order = Array.from(laps, (_, i) => i).sort((a, b) => laps[a] - laps[b]);
    entry.laps = order.map((i) => laps[i]);
    entry.rows = order.map((i) => rows[i]);
    entry.unsorted = false;
    entry.stable = 0;
  }

  // A held lap of the entry changed (a later copy filled it, its flag moved): the laps
  // from it on are no longer those of the entry's last version.
  function unsettle(entry, row) {
    const lap = cols.lap[row];
    let low = 0;
    let high = Math.min(entry.stable, entry.laps.length) - 1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      if (entry.laps[middle] < lap) low = middle + 1;
      else high = middle - 1;
    }
    entry.stable = Math.min(entry.stable, low);
  }

  function setFlags(row) {
    const before = flags[row];
    const after = lapFlags(cols, row, referenceMs);
    if (before === undefined) grow.call(flags, after);
    else flags[row] = after;
    return before !== after;
  }

  // A later copy of a passing already held fills what the first copy lacks.
  function fillRow(row, add, i, keys) {
    let filled = false;
    for (const key of keys) {
      const value = add[key][i];
      const held = cols[key][row];
      const missing = isMissing(held) || (TIME_COLUMNS.has(key) && held === 0);
      if (missing && !isMissing(value) && !(TIME_COLUMNS.has(key) && value === 0)) {
        cols[key][row] = value;
        filled = true;
      }
    }
    return filled;
  }

  // Passings are looked up first (a copy of a passing held only fills it), then copied
  // column by column: a whole document is sliced at once.
  function ingestColumns(add) {
    const added = passingCount(add);
    for (const key of Object.keys(add)) if (isKnownColumn(key) && !cols[key]) addColumn(key);
    const numberColumn = add.n;
    const lapColumn = add.lap;
    const sessions = add[SESSION_COLUMN];
    const numbers = new Array(added);
    const laps = new Array(added);
    const appended = [];
    const fills = [];
    let open = partials;
    for (let i = 0; i < added; i += 1) {
      const number = bikeNumber(numberColumn ? numberColumn[i] : null);
      const lap = toLap(lapColumn ? lapColumn[i] : null);
      numbers[i] = number;
      laps[i] = lap;
      const entry = number !== '' && lap !== null ? entryFor(sessions ? String(sessions[i] ?? '') : '', number) : null;
      if (entry) {
        const held = entry.byLap.get(lap);
        if (held !== undefined) {
          fills.push(i, held);
          continue;
        }
        insertLap(entry, lap, count + appended.length);
        changed.add(entry);
        const partial = open[entry.key];
        if (partial && !(partial.lap > lap)) {
          open = withoutPrototype(open);
          delete open[entry.key];
        }
      }
      appended.push(i);
    }
    for (const entry of changed) if (entry.unsorted) sortLaps(entry);
    if (open !== partials) partials = Object.freeze(open);
    // The appended passings as runs of consecutive ones, copied a run at a time.
    const runs = [];
    for (const i of appended) {
      if (runs.length && runs[runs.length - 1][1] === i) runs[runs.length - 1][1] = i + 1;
      else runs.push([i, i + 1]);
    }
    for (const key of colKeys) {
      const given = key === 'n' ? numbers : key === 'lap' ? laps : add[key];
      if (!given) growColumn(cols[key], new Array(appended.length).fill(null));
      else if (runs.length === 1 && runs[0][0] === 0 && runs[0][1] === added) growColumn(cols[key], given);
      else for (const [from, to] of runs) growColumn(cols[key], given.slice(from, to));
    }
    const first = count;
    count += appended.length;
    const entryOfRow = (row) => entries.get(entryKey(cols.n[row], cols[SESSION_COLUMN] ? String(cols[SESSION_COLUMN][row] ?? '') : ''));
    const fillable = fills.length
      ? Object.keys(add).filter((key) => isKnownColumn(key) && key !== 'n' && key !== 'lap' && key !== SESSION_COLUMN) : [];
    const filled = [];
    for (let f = 0; f < fills.length; f += 2) {
      const row = fills[f + 1];
      const untimed = lapMs(cols.t[row], cols.lap[row]) === null;
      if (fillRow(row, add, fills[f], fillable)) {
        filled.push(row);
        grow.call(fillLog, row);
        noteRaceTime(cols.race[row]);
        if (untimed) reference.add(cols, row);
      }
    }
    // The reference follows the session: the new laps join it, and when it moves the
    // laps held before whose flag it may change are looked at again.
    for (let row = first; row < count; row += 1) reference.add(cols, row);
    const settled = reference.settle();
    referenceMs = settled.referenceMs;
    const raceTimes = cols.race;
    for (let row = first; row < count; row += 1) {
      setFlags(row);
      noteRaceTime(raceTimes[row]);
    }
    const touched = new Set(filled);
    for (const row of settled.rows) if (row < first && setFlags(row)) touched.add(row);
    for (const row of filled) setFlags(row);
    for (const row of touched) {
      const entry = entryOfRow(row);
      if (!entry) continue;
      changed.add(entry);
      unsettle(entry, row);
    }
  }

  function ingestPartials(list) {
    let open = partials;
    for (const partial of list) {
      const number = bikeNumber(partial.n);
      const lap = toLap(partial.lap);
      if (number === '' || lap === null) continue;
      const session = partial[SESSION_COLUMN] ? String(partial[SESSION_COLUMN]) : '';
      const key = entryKey(number, session);
      if (entries.get(key)?.byLap.has(lap)) continue;
      if (open === partials) open = withoutPrototype(open);
      open[key] = frozenCopy({ ...partial, n: number, lap });
    }
    if (open !== partials) partials = Object.freeze(open);
  }

  function latestLap(number) {
    const laps = entries.get(entryKey(number))?.laps;
    return laps?.length ? laps[laps.length - 1] : null;
  }

  // The timing's stop counter rises late and is not one of the passing columns: a rise
  // by one becomes a pit event of the session, which exports carry, so the stop it
  // stands for survives a reload. The first value seen, a jump or a fall only move the
  // baseline.
  function watchCounter(number, bike, events) {
    const value = bike.pitStops;
    if (!Number.isInteger(value)) return events;
    const before = counters.get(number);
    counters.set(number, value);
    if (before === undefined || value !== before + 1) return events;
    const lap = latestLap(number);
    if (lap === null) return events;
    return [...events, { n: number, lap, count: value, kind: 'counter' }];
  }

  function mergeBikes(list, watch) {
    const collapsed = new Map();
    for (const bike of list) {
      const number = bikeNumber(bike.number);
      const kept = collapsed.get(number);
      collapsed.set(number, kept ? fillMissing(kept, bike) : bike);
    }
    const next = bikes.slice();
    let events = members.pitEvents ?? EMPTY;
    const before = events;
    for (const [number, bike] of collapsed) {
      const at = bikeAt.get(number);
      if (watch) events = watchCounter(number, bike, events);
      else if (Number.isInteger(bike.pitStops)) counters.set(number, bike.pitStops);
      if (at === undefined) {
        bikeAt.set(number, next.length);
        next.push(frozenCopy({ ...bike, number }));
      } else {
        next[at] = frozenCopy({ ...next[at], ...definedFields(bike), number });
      }
    }
    bikes = Object.freeze(next);
    if (events !== before) setMembers({ pitEvents: events });
  }

  // A change of the track flag during the session goes into its flag history (a
  // loaded document brings its own).
  function patchRace(fields, watch) {
    const previous = race.flag;
    race = frozenCopy({ ...race, ...definedFields(fields) });
    if (watch && typeof race.flag === 'string' && race.flag !== previous) {
      const t = clockSeconds(race.elapsed) ?? latestRace;
      const entry = { flag: race.flag, state: flagState(race.flag, race.remaining), t, elapsed: race.elapsed ?? null };
      setMembers({ flagHistory: [...(members.flagHistory ?? EMPTY), entry] });
    }
  }

  function setMembers(values) {
    const next = { ...members };
    for (const [key, value] of Object.entries(values)) {
      if (value === undefined) delete next[key];
      else next[key] = frozenCopy(value);
    }
    if ('pitEvents' in values) spreadPitEvents(next.pitEvents);
    members = Object.freeze(next);
  }

  // Each entry carries its own pit events, so its version moves when they change.
  function spreadPitEvents(events) {
    const byEntry = new Map();
    for (const event of Array.isArray(events) ? events : EMPTY) {
      const key = entryKey(bikeNumber(event?.n), event?.[SESSION_COLUMN] ? String(event[SESSION_COLUMN]) : '');
      if (!byEntry.has(key)) byEntry.set(key, []);
      byEntry.get(key).push(event);
    }
    for (const [key, list] of byEntry) {
      const entry = entries.get(key) ?? entryFor(list[0][SESSION_COLUMN] ? String(list[0][SESSION_COLUMN]) : '', bikeNumber(list[0].n));
      if (entry.events.length !== list.length || entry.events.some((event, i) => event !== list[i])) {
        entry.events = Object.freeze(list);
        entry.stable = 0;
        changed.add(entry);
      }
    }
    for (const entry of entries.values()) {
      if (entry.events.length && !byEntry.has(entry.key)) {
        entry.events = EMPTY;
        entry.stable = 0;
        changed.add(entry);
      }
    }
  }

  function ingest(batch, watch) {
    const { race: raceFields, bikes: bikeList, cols: columns, partials: partialList, source: from, ...rest } = batch;
    if (columns) ingestColumns(columns);
    if (partialList) ingestPartials(partialList);
    if (Object.keys(rest).length) setMembers(rest);
    // A source that keeps the flag's history itself (live timing, with the moments the
    // timing gives) hands it over whole; the header's flag then adds nothing to it.
    if (raceFields) patchRace(raceFields, watch && !('flagHistory' in rest));
    if (bikeList) mergeBikes(bikeList, watch);
    if (typeof from === 'string') source = from;
  }

  function commit() {
    // Each version says which one it grew from (base, 0 for none) and how many of its
    // first laps are still that version's (stable): a derivation that holds the base's
    // result extends it by the laps after those instead of reading every lap again.
    for (const entry of changed) {
      clock += 1;
      entry.frozen = Object.freeze({
        key: entry.key,
        number: entry.number,
        session: entry.session,
        version: clock,
        base: entry.frozen?.version ?? 0,
        stable: entry.frozen ? Math.min(entry.stable, entry.frozen.laps.length) : 0,
        laps: Object.freeze(entry.laps.slice()),
        rows: Object.freeze(entry.rows.slice()),
        pitEvents: entry.events,
      });
      entry.stable = entry.laps.length;
    }
    changed.clear();
    const list = [];
    const byKey = Object.create(null);
    for (const entry of entries.values()) {
      if (!entry.frozen) continue;
      list.push(entry.frozen);
      byKey[entry.key] = entry.frozen;
    }
    const snapshot = Object.freeze({ race, bikes, cols: Object.freeze(withoutPrototype(cols)), source, ...members });
    LATEST_PASSING.set(snapshot, latestRace);
    view = Object.freeze({
      snapshot,
      passings: count,
      flags,
      fillLog,
      fillCount: fillLog.length,
      referenceMs,
      entries: Object.freeze(list),
      byKey: Object.freeze(byKey),
      partials,
    });
    return view;
  }

  return {
    ingestDocument(snapshot) {
      ingest(snapshot, false);
      return commit();
    },
    // A recorded session played back (the replay) brings its own flag history and pit
    // events: with {recorded: true} the state adds none of its own to them.
    apply(batch, { recorded = false } = {}) {
      const checked = checkBatch(batch);
      if (checked.error) return { error: checked.error };
      ingest(checked.batch, !recorded);
      return { view: commit() };
    },
    view: () => view ?? commit(),
  };
}

const EMPTY_VIEW = createRaceData().view();
export function emptyView() {
  return EMPTY_VIEW;
}

// A bike's entries (one per stacked session) in the order they came.
export function entriesOf(view, number) {
  return view.entries.filter((entry) => entry.number === number);
}
