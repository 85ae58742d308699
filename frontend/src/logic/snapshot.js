// The session document (SessionSnapshot): race, bikes, passings stored column by
// column, and the source it came from. Pure functions over plain values.

export const PASSING_COLUMNS = Object.freeze([
  'n', 'lap', 'run', 'ss', 't', 'i1', 'i2', 'i3', 'i4', 'i5', 'race', 'pos', 'pos_cat',
  'spd', 'pin', 'pout', 'pinf', 'poutf', 'tst', 'di',
]);

// Members of the document that the page itself adds beside the four of the timing:
// they travel with exports and come back on reload.
//   raceLog      the race log entries
//   notes        free texts attached to stints and stops
//   fuelNotes    fuel entered per stint and per stop
//   pitEvents    stops seen only by the timing's stop counter ({n, lap, count, kind})
//   flagHistory  the track flag's changes ({flag, state, t, elapsed}), t in seconds
export const SESSION_MEMBERS = Object.freeze(['raceLog', 'notes', 'fuelNotes', 'pitEvents', 'flagHistory']);

// The column that tells stacked sessions apart (two qualifying sessions both have a lap 1).
export const SESSION_COLUMN = 'ses';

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
  for (const column of Object.values(cols ?? {})) return column.length;
  return 0;
}

export function checkColumns(cols) {
  if (cols === undefined || cols === null) return { cols: {} };
  if (!isPlainObject(cols)) return { error: 'Séance illisible : les passages (cols) ne sont pas un objet' };
  let length = null;
  for (const [key, column] of Object.entries(cols)) {
    if (!Array.isArray(column)) return { error: `Séance illisible : la colonne ${key} n'est pas une liste` };
    if (length === null) length = column.length;
    else if (column.length !== length) return { error: `Séance illisible : la colonne ${key} n'a pas la longueur des autres` };
  }
  return { cols };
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

// Several files opened together become one session: bikes merged by number (the first
// copy kept, its missing values filled from the later ones), every passing tagged with
// the key of the session it came from, so laps of two sessions never merge.
// sessions: [{key, document}] with documents already checked by normaliseSnapshot.
export function stackSnapshots(sessions) {
  if (!sessions.length) return emptySnapshot();
  const first = sessions[0].document;
  const bikes = new Map();
  const cols = {};
  let rows = 0;
  for (const { key, document } of sessions) {
    for (const bike of document.bikes) {
      const number = bikeNumber(bike.number);
      const kept = bikes.get(number);
      bikes.set(number, kept ? fillMissing(kept, bike) : { ...bike });
    }
    const count = passingCount(document.cols);
    const keys = new Set([...Object.keys(cols), ...Object.keys(document.cols), SESSION_COLUMN]);
    for (const column of keys) {
      const target = cols[column] ?? (cols[column] = new Array(rows).fill(null));
      const source = document.cols[column];
      for (let i = 0; i < count; i += 1) {
        target.push(column === SESSION_COLUMN ? String(source?.[i] ?? key) : source ? source[i] : null);
      }
    }
    rows += count;
  }
  return { ...first, race: { ...first.race }, bikes: [...bikes.values()], cols, source: first.source };
}

export function isMissing(value) {
  return value === null || value === undefined || value === '' || Number.isNaN(value);
}

// The first copy with its missing values taken from a later one.
export function fillMissing(kept, later) {
  const result = { ...kept };
  for (const [key, value] of Object.entries(later)) {
    if (isMissing(result[key]) && !isMissing(value)) result[key] = value;
  }
  return result;
}
