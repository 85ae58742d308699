// What the multi-session workspaces (scouting, qualifying, the qualifying-versus-race
// comparison) know of the loaded stack: which file is which session, the role a session
// plays, the riders' identities across files, and each file's race data, read once.
import { loadRaceData } from './race_data.js';
import { sessionKind } from './ranking.js';
import { eventOf } from './session_files.js';

export { eventOf };

// A file's identity, from its content: the same file loaded twice (or two copies of it)
// gives the same text; two sessions of one event differ by name, type or passings.
export function sessionFingerprint(document) {
  const race = document?.race ?? {};
  const cols = document?.cols ?? {};
  const count = Array.isArray(cols.n) ? cols.n.length : 0;
  let sum = 0;
  let last = null;
  for (let i = 0; i < count; i += 1) {
    const t = Number(cols.t?.[i]);
    if (Number.isFinite(t)) sum += Math.round(t * 1000) * ((i % 7) + 1);
    const race = Number(cols.race?.[i]);
    if (Number.isFinite(race)) last = race;
  }
  return JSON.stringify([eventOf(document), String(race.name ?? ''), String(race.session_type ?? ''), count,
    Array.isArray(document?.bikes) ? document.bikes.length : 0, sum, last]);
}

const QUALIFYING = /qualif|superpole|\bq\d\b|\bqp\b|chrono/;

// 'race', 'qualifying' or 'other' (practice, warm-up): what a session is for the
// comparison and the qualifying ranking. A race is what the standings call one.
export function sessionRole(race) {
  if (sessionKind(race) === 'race') return 'race';
  for (const text of [race?.session_type, race?.name]) {
    const word = typeof text === 'string' ? text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase() : '';
    if (QUALIFYING.test(word)) return 'qualifying';
  }
  return 'other';
}

// A rider's identity across files: the name without case, accents or extra blanks. An
// empty name is no identity: such riders are never merged.
export function riderKey(name) {
  return typeof name === 'string' ? name.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase().replace(/\s+/g, ' ').trim() : '';
}

const views = new WeakMap();

// The race state hands over the view it built from a file it loaded, so the session
// shown is read once: a 24-hour race read a second time for the workspaces doubled
// what the page holds. Only the first view of a document counts, as viewOf would build.
export function keepLoadedView(document, view) {
  if (document && typeof document === 'object' && view && !views.has(document)) views.set(document, view);
}

// The race data of one loaded file, built once per document; null when it cannot be read.
export function viewOf(document) {
  if (!document || typeof document !== 'object') return null;
  if (!views.has(document)) {
    const loaded = loadRaceData(document);
    views.set(document, loaded.error ? null : loaded.view);
  }
  return views.get(document);
}

// The entries of a stack that play one role, in the order loaded.
export function sessionsOfRole(stack, role) {
  return stack.filter((entry) => sessionRole(entry.document?.race) === role);
}
