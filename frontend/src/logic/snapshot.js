// The session document (SessionSnapshot): race, bikes, passings stored column by
// column, and the source it came from. Pure functions over plain values.

export const PASSING_COLUMNS = Object.freeze([
  'n', 'lap', 'run', 'ss', 't', 'i1', 'i2', 'i3', 'i4', 'i5', 'race', 'pos', 'pos_cat',
  'spd', 'pin', 'pout', 'pinf', 'poutf', 'tst', 'di',
]);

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

function checkColumns(cols) {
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

// Appends passings (columns of equal length) to a column set and gives a new
// column object around the grown arrays. The arrays grow in place: copying the
// passings of a 24-hour race at every lap would cost tens of milliseconds. A
// column that one side lacks is filled with null, so lengths stay equal. A bad
// addition changes nothing.
export function appendColumns(cols, addition) {
  const checked = checkColumns(addition);
  if (checked.error) return { error: checked.error };
  const before = passingCount(cols);
  const added = passingCount(checked.cols);
  if (added === 0) return { cols };
  const result = {};
  const keys = new Set([...Object.keys(cols), ...Object.keys(checked.cols)]);
  for (const key of keys) {
    const column = cols[key] ?? new Array(before).fill(null);
    const tail = checked.cols[key];
    for (let i = 0; i < added; i += 1) column.push(tail ? tail[i] : null);
    result[key] = column;
  }
  return { cols: result };
}

// A column set whose arrays belong to the caller alone.
export function copyColumns(cols) {
  return Object.fromEntries(Object.entries(cols).map(([key, column]) => [key, column.slice()]));
}
