// What the user types about a session: notes on stops and stints, and corrected fuel
// consumptions. They are members of the session document, so exports, replays and
// reloads carry them:
//
//   notes      {stop: {<bike>: {<in lap>: text}}, stint: {<bike>: {<first lap>: text}}}
//   fuelNotes  {<bike>: {<stint's first lap>: litres per lap}}
//
// Keyed by bike and lap, never by a stop's or stint's number: a number moves when the
// stop detection finds one stop more or less (a new pit event, a red flag), a lap does
// not. Shared files are outside input: only texts and positive numbers are read, under
// own keys, and what is written is built with Object.fromEntries, so a key such as
// "__proto__" stays a plain key.

export const NOTE_MAX_CHARS = 500;
export const NOTE_KINDS = Object.freeze(['stop', 'stint']);

function plain(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
}

function own(object, key) {
  const map = plain(object);
  return map && Object.hasOwn(map, key) ? map[key] : undefined;
}

function lapKey(lap) {
  return String(lap);
}

// The note of a stop (by its in lap) or a stint (by its first lap), '' when none.
export function noteOf(snapshot, kind, number, lap) {
  const text = own(own(own(snapshot?.notes, kind), number), lapKey(lap));
  return typeof text === 'string' ? text.slice(0, NOTE_MAX_CHARS) : '';
}

// A bike's corrected consumptions: Map first lap → L/lap, only positive numbers kept.
export function correctionsOf(snapshot, number) {
  const map = plain(own(snapshot?.fuelNotes, number));
  const out = new Map();
  if (!map) return out;
  for (const [key, value] of Object.entries(map)) {
    const lap = Number(key);
    if (Number.isInteger(lap) && typeof value === 'number' && Number.isFinite(value) && value > 0) out.set(lap, value);
  }
  return out;
}

// A copy of `map` (a plain object or nothing) with `key` set to value, or removed when
// value is undefined; an emptied map is left out.
function withKey(map, key, value) {
  const entries = Object.entries(plain(map) ?? {}).filter(([k]) => k !== key);
  if (value !== undefined) entries.push([key, value]);
  return entries.length ? Object.fromEntries(entries) : undefined;
}

// The notes member with one note written; an empty text removes it.
export function withNote(notes, kind, number, lap, text) {
  if (!NOTE_KINDS.includes(kind)) throw new TypeError(`note kind ${kind}`);
  const clean = String(text ?? '').trim().slice(0, NOTE_MAX_CHARS);
  const kindMap = plain(own(notes, kind));
  const bikeMap = withKey(own(kindMap, number), lapKey(lap), clean || undefined);
  return withKey(notes, kind, withKey(kindMap, number, bikeMap)) ?? {};
}

// The fuelNotes member with one stint's correction set, or removed with null.
export function withCorrection(fuelNotes, number, lap, value) {
  const bikeMap = withKey(own(fuelNotes, number), lapKey(lap), value === null ? undefined : value);
  return withKey(fuelNotes, number, bikeMap) ?? {};
}

// A typed consumption: {value} in L/lap, {clear: true} for an empty entry, or {error}.
// A decimal comma is read as a point ("0,85"); nothing at or below 0, nothing above
// the tank (a stint of less than one lap on a full tank) is taken.
export function parseConsumption(text, tank) {
  const typed = String(text ?? '').trim().replace(',', '.');
  if (typed === '') return { clear: true };
  const value = /^[0-9]*\.?[0-9]+$/.test(typed) ? Number(typed) : Number.NaN;
  if (!Number.isFinite(value) || value <= 0 || value > tank) return { error: 'range' };
  return { value: Math.round(value * 1000) / 1000 };
}
