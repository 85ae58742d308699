// The session document (SessionSnapshot): race, bikes, passings stored column by
// column, and the source it came from. Pure functions over plain values.

export const PASSING_COLUMNS = Object.freeze([
  'n', 'lap', 'run', 'ss', 't', 'i1', 'i2', 'i3', 'i4', 'i5', 'race', 'pos', 'pos_cat',
  'spd', 'pin', 'pout', 'pinf', 'poutf', 'tst', 'di',
]);

// The column that tells stacked sessions apart (two qualifying sessions both have a lap 1).
export const SESSION_COLUMN = 'ses';

// Every column a session holds: the timing's and the session tag. A column of any other
// name in a document is left out: the passings live in objects without a prototype under
// these names only, so no name a file chooses can reach an inherited property.
export const SESSION_COLUMNS = Object.freeze([...PASSING_COLUMNS, SESSION_COLUMN]);
const KNOWN_COLUMNS = new Set(SESSION_COLUMNS);

export function isKnownColumn(key) {
  return KNOWN_COLUMNS.has(key);
}

// Columns of numbers (or nothing): every one but the bike number and the session tag.
const NUMBER_COLUMNS = new Set(PASSING_COLUMNS.filter((key) => key !== 'n'));
const TIME_LABELS = new Set(['t', 'i1', 'i2', 'i3', 'i4', 'race', 'tst']);
// No session has this many laps (a day of four-second laps has some 22,000); the views
// walk a bike's laps one by one, missing ones included, so a lap number is held to it.
export const LAP_MAX = 100000;

// Members of the document that the page itself adds beside the four of the timing:
// they travel with exports and come back on reload.
//   raceLog      the race log entries
//   notes        free texts attached to stints and stops
//   fuelNotes    fuel entered per stint and per stop
//   pitEvents    stops seen only by the timing's stop counter ({n, lap, count, kind})
//   flagHistory  the track flag's changes ({flag, state, t, elapsed}), t in seconds
export const SESSION_MEMBERS = Object.freeze(['raceLog', 'notes', 'fuelNotes', 'pitEvents', 'flagHistory']);

// The fields of the session header and of a bike record that the timing and the page
// know; merges of shared files copy these and nothing else.
export const RACE_FIELDS = Object.freeze(['name', 'flag', 'elapsed', 'remaining', 'leaderLap', 'session_type', 'event_name', 'circuit']);
export const BIKE_FIELDS = Object.freeze([
  'number', 'team', 'brand', 'cat', 'pos', 'catPos', 'drivers', 'currentDriverIdx', 'tires', 'totalLaps', 'pitStops',
  'gapFirst', 'bestLap', 'lastLap', 'lastDi', 'curRun', 'curStintLaps', 'lastEpochMs', 'pitIn', 'pitOut', 'pitEst',
  '_lastRace', '_catPos',
]);


// A bike is its whole number as text, suffix included: "37", "37T" and "37T2" are three
// bikes and "0" is a bike like any other. Integers of stored files become their decimal text.
export function bikeNumber(value) {
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

// Back to the stored form: a number made only of digits is written as an integer
// ("007" keeps its zeros, so it stays text).
export function storedNumber(text) {
  if (typeof text !== 'string' || !/^(0|[1-9][0-9]{0,14})$/.test(text)) return text;
  return Number(text);
}

export function emptySnapshot() {
  return { race: {}, bikes: [], cols: {}, source: '' };
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Number of passings of a column set (every column has the same length).
export function passingCount(cols) {
  for (const key of SESSION_COLUMNS) if (cols && Object.hasOwn(cols, key) && Array.isArray(cols[key])) return cols[key].length;
  return 0;
}

const isNothing = (value) => value === null || value === undefined;
const isFiniteNumber = (value) => typeof value === 'number' && Number.isFinite(value);
const isTextOrNumber = (value) => typeof value === 'string' || isFiniteNumber(value);

// The first passing of a column whose value the column cannot hold, as an error text.
function badValue(key, column) {
  const fits = NUMBER_COLUMNS.has(key) ? isFiniteNumber : isTextOrNumber;
  for (let i = 0; i < column.length; i += 1) {
    const value = column[i];
    if (isNothing(value) || (fits(value) && !(key === 'lap' && Math.abs(value) > LAP_MAX))) continue;
    if (key === 'lap' && fits(value)) return `Séance illisible : tour ${value} hors limites (passage ${i + 1}).`;
    if (key === 'n') return `Séance illisible : numéro de moto illisible (passage ${i + 1}).`;
    if (key === SESSION_COLUMN) return `Séance illisible : nom de séance illisible dans la colonne ${key} (passage ${i + 1}).`;
    const label = TIME_LABELS.has(key) ? 'temps' : 'valeur';
    return `Séance illisible : ${label} non numérique dans la colonne ${key} (passage ${i + 1}).`;
  }
  return null;
}

// A document's passing columns checked: {cols} (a fresh object without a prototype,
// holding the known columns only) or {error}. Every known column is a list, all of one
// length, of the values its kind holds: numbers or nothing, the bike number and the
// session tag as text or a number.
export function checkColumns(cols) {
  const checked = Object.create(null);
  if (cols === undefined || cols === null) return { cols: checked };
  if (!isPlainObject(cols)) return { error: 'Séance illisible : les passages (cols) ne sont pas un objet' };
  let length = null;
  for (const key of SESSION_COLUMNS) {
    if (!Object.hasOwn(cols, key)) continue;
    const column = cols[key];
    if (!Array.isArray(column)) return { error: `Séance illisible : la colonne ${key} n'est pas une liste` };
    if (length === null) length = column.length;
    else if (column.length !== length) return { error: `Séance illisible : la colonne ${key} n'a pas la longueur des autres` };
    const error = badValue(key, column);
    if (error) return { error };
    checked[key] = column;
  }
  return { cols: checked };
}

// Checks the shape a source hands over; gives {snapshot} or {error} (French text).
// Fields it does not know are kept as they are.
export function normaliseSnapshot(value) {
  if (!isPlainObject(value)) return { error: "Séance illisible : ce n'est pas un objet JSON" };
  const race = value.race ?? {};
  if (!isPlainObject(race)) return { error: "Séance illisible : la course (race) n'est pas un objet" };
  const bikes = value.bikes ?? [];
  if (!Array.isArray(bikes) || !bikes.every(isPlainObject)) return { error: 'Séance illisible : les motos (bikes) ne sont pas une liste d\u2019objets' };
  const checked = checkColumns(value.cols);
  if (checked.error) return { error: checked.error };
  // The lap in progress, which the replay hands over with the session it loads.
  if (value.partials !== undefined && (!Array.isArray(value.partials) || !value.partials.every(isPlainObject))) {
    return { error: 'Séance illisible : les passages partiels ne sont pas une liste d\u2019objets' };
  }
  const source = typeof value.source === 'string' ? value.source : '';
  return { snapshot: { ...value, race, bikes, cols: checked.cols, source } };
}

// The document an export writes: the race state's members in the stored form, the
// page's own members after the four of the timing.
export function toDocument(snapshot) {
  const { race, bikes, cols, source, ...members } = snapshot;
  const outCols = {};
  for (const [key, column] of Object.entries(cols ?? {})) {
    outCols[key] = key === 'n' ? Array.from(column, storedNumber) : Array.from(column);
  }
  return {
    race: { ...race },
    bikes: bikes.map((bike) => ({ ...bike, number: storedNumber(bike.number) })),
    cols: outCols,
    source,
    ...members,
  };
}

// Several files opened together become one session: bikes merged by number (the more
// complete copy kept, its missing values filled from the other), every passing tagged
// with the key of the session it came from, so laps of two sessions never merge. Only
// known fields are copied: the header and bikes of the timing, the passing columns, the
// page's own members (the first session's, its pit events and those of the others
// tagged with their session).
// sessions: [{key, document, rider}] with documents already checked by normaliseSnapshot;
// `rider`, when given, is the rider index of the session's laps that lack theirs (a
// qualifying session of one colour group).
export function stackSnapshots(sessions) {
  if (!sessions.length) return emptySnapshot();
  const first = sessions[0].document;
  const bikes = new Map();
  const cols = Object.create(null);
  const pitEvents = [];
  let rows = 0;
  for (const { key, document, rider = null } of sessions) {
    for (const bike of document.bikes) {
      const number = bikeNumber(bike.number);
      const copy = knownFields(bike, BIKE_FIELDS);
      const kept = bikes.get(number);
      bikes.set(number, kept ? mergeCopies(kept, copy) : copy);
    }
    const count = passingCount(document.cols);
    const keys = new Set([...Object.keys(cols), ...Object.keys(document.cols).filter(isKnownColumn), SESSION_COLUMN]);
    if (rider !== null) keys.add('di');
    for (const column of keys) {
      const target = cols[column] ?? (cols[column] = new Array(rows).fill(null));
      const source = document.cols[column];
      const missing = column === 'di' ? rider : null;
      for (let i = 0; i < count; i += 1) {
        target.push(column === SESSION_COLUMN ? String(source?.[i] ?? key) : (source?.[i] ?? missing));
      }
    }
    rows += count;
    if (Array.isArray(document.pitEvents)) {
      for (const event of document.pitEvents) if (isPlainObject(event)) pitEvents.push({ ...event, [SESSION_COLUMN]: String(event[SESSION_COLUMN] ?? key) });
    }
  }
  const members = {};
  for (const member of SESSION_MEMBERS) if (member !== 'pitEvents' && first[member] !== undefined) members[member] = first[member];
  if (pitEvents.length) members.pitEvents = pitEvents;
  return { race: knownFields(first.race, RACE_FIELDS), bikes: [...bikes.values()], cols, source: first.source, ...members };
}

function knownFields(object, fields) {
  const copy = {};
  for (const field of fields) if (Object.hasOwn(object, field) && object[field] !== undefined) copy[field] = object[field];
  return copy;
}

function filledCount(bike) {
  let count = 0;
  for (const field of BIKE_FIELDS) if (!isMissing(bike[field])) count += 1;
  return count;
}

// Two copies of one bike: the more complete one (the first on a tie) with the other's
// values where it has none.
export function mergeCopies(kept, other) {
  return filledCount(other) > filledCount(kept) ? fillMissing(other, kept) : fillMissing(kept, other);
}

export function isMissing(value) {
  return value === null || value === undefined || value === '' || Number.isNaN(value);
}

// The first copy with its missing values taken from a later one.
export function fillMissing(kept, later) {
  const result = { ...kept };
  for (const [key, value] of Object.entries(later)) {
    if (key === '__proto__') continue;
    if (isMissing(result[key]) && !isMissing(value)) result[key] = value;
  }
  return result;
}
