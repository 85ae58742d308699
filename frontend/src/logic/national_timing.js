// The national series' live classification, read and followed. Their sites publish a
// page, not a feed: a title, a table of rows (position, number, rider, gaps, best and
// last lap, three sectors) and the race-control messages. This module reads the
// outline of one such page (national/classification.js takes it from the document)
// into a classification snapshot, and rebuilds laps from successive snapshots. Pure:
// the clock is handed in, and everything it keeps is plain data (the live backup holds
// it, so a restart carries on the same session).
//
// Lap rules:
// - where the page has a lap column, a lap is a rise of the count, so two identical lap
//   times in a row are two laps; the lap shown last gets the last-lap time, the laps the
//   count skipped (a failed fetch, an outage) get no time, so they mean no stop;
// - without one, a lap is a change of the last-lap time, numbered from when the page
//   started watching (the header says so); after one of our own gaps longer than that
//   lap, the laps the bike must have run meanwhile are counted from the time elapsed;
// - sectors are kept only when they add up to the lap time;
// - every passing has a race time: the sum of the bike's lap times while they run from
//   its first lap, else the time since the first snapshot of the session.

export const SERIES = Object.freeze({
  fsbk: Object.freeze({ label: 'FSBK', path: '/chrono' }),
  promosport: Object.freeze({ label: 'Promosport', path: '/live' }),
});

// Published times are rounded to the millisecond each, so three sectors may miss their
// lap time by a millisecond or two.
export const SUM_TOLERANCE_MS = 2;

export function sectorsAddUp(sectorsMs, lapMs) {
  if (!Number.isInteger(lapMs) || sectorsMs.some((ms) => !Number.isInteger(ms))) return false;
  return Math.abs(sectorsMs.reduce((sum, ms) => sum + ms, 0) - lapMs) <= SUM_TOLERANCE_MS;
}

// ---- one page ------------------------------------------------------------------------

// A header cell's words, without accents, case, dots or the degree sign.
function word(text) {
  return String(text ?? '').normalize('NFD').replace(/\p{M}/gu, '').toLowerCase()
    .replace(/[.°º:]/g, ' ').replace(/\s+/g, ' ').trim();
}

const COLUMN_WORDS = {
  pos: ['pos', 'position', 'clt', 'cl', 'class', 'rang', 'p'],
  number: ['n', 'no', 'num', 'numero', 'dossard', '#'],
  rider: ['pilote', 'pilotes', 'nom', 'rider', 'name'],
  team: ['equipe', 'team'],
  cat: ['cat', 'categorie', 'classe', 'category'],
  brand: ['moto', 'marque', 'machine'],
  laps: ['tours', 'tour', 'tr', 'laps'],
  gap: ['ecart', 'ecart 1er', 'gap', 'diff'],
  best: ['meilleur tour', 'meilleur', 'mt', 'best lap', 'best'],
  last: ['dernier tour', 'dernier', 'dt', 'last lap', 'last'],
  s1: ['s1', 'inter 1', 'int 1', 'i1', 'secteur 1'],
  s2: ['s2', 'inter 2', 'int 2', 'i2', 'secteur 2'],
  s3: ['s3', 'inter 3', 'int 3', 'i3', 'secteur 3'],
};
const COLUMN_OF = new Map();
for (const [key, words] of Object.entries(COLUMN_WORDS)) for (const name of words) COLUMN_OF.set(name, key);

// Which known column each header cell is (null for the others); a table is a
// classification when it names at least the number and the last lap.
export function readHeader(cells) {
  const columns = cells.map((cell) => COLUMN_OF.get(word(cell)) ?? null);
  const seen = new Set();
  const unique = columns.map((key) => {
    if (key === null || seen.has(key)) return null;
    seen.add(key);
    return key;
  });
  return seen.has('number') && seen.has('last') ? unique : null;
}

// "1:38.722", "1'38.722", "38,722", "1:02:03.4" in whole milliseconds; anything else null.
export function parseTime(text) {
  const match = /^(?:(\d{1,2})[:'h])?(?:(\d{1,2})[:'])?(\d{1,2})[.,](\d{1,3})$/.exec(String(text ?? '').trim());
  if (!match) return null;
  const [, a, b, s, fraction] = match;
  const hours = b === undefined ? 0 : Number(a);
  const minutes = b === undefined ? Number(a ?? 0) : Number(b);
  if (Number(s) > 59 || minutes > 59) return null;
  const ms = Number(fraction.padEnd(3, '0'));
  const total = ((hours * 60 + minutes) * 60 + Number(s)) * 1000 + ms;
  return total > 0 ? total : null;
}

// The gap as the tower shows it: "-" (the leader), "+96.2" or "+1 Lp.".
export function readGap(text, pos) {
  const raw = String(text ?? '').trim();
  const laps = /^\+?\s*(\d+)\s*(?:tours?|laps?|lp\.?|t)$/i.exec(raw);
  if (laps) return `+${Number(laps[1])} Lp.`;
  const ms = parseTime(raw.replace(/^\+\s*/, ''));
  if (ms !== null) return `+${(Math.round(ms / 100) / 10).toFixed(1)}`;
  return pos === 1 ? '-' : '';
}

const NUMBER = /^[0-9A-Za-z]{1,8}$/;
const MAX_TEXT = 120;
const MAX_ROWS = 400;
const MAX_MESSAGES = 200;

function clean(text, max = MAX_TEXT) {
  return String(text ?? '').replace(/[\u0000-\u001f\u007f]/g, ' ').replace(/\s+/g, ' ').trim().slice(0, max);
}

function integer(text) {
  const value = /^\d{1,6}$/.test(clean(text)) ? Number(clean(text)) : null;
  return value;
}

// The kind of session from its title.
const KINDS = [
  [/superpole/, 'superpole'],
  [/warm[\s-]?up/, 'warmup'],
  [/qualif/, 'qualifying'],
  [/essai|libre|\bfp\d*\b|practice/, 'practice'],
  [/course|race|manche|sprint/, 'race'],
];

export function sessionKind(title) {
  const text = word(title);
  for (const [pattern, kind] of KINDS) if (pattern.test(text)) return kind;
  return '';
}

// A date "12/04/2026" or "2026-04-12" as "2026-04-12", else null.
export function readDate(text) {
  const source = String(text ?? '');
  let match = /\b(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})\b/.exec(source);
  if (match) return `${match[3]}-${match[2].padStart(2, '0')}-${match[1].padStart(2, '0')}`;
  match = /\b(\d{4})-(\d{2})-(\d{2})\b/.exec(source);
  return match ? `${match[1]}-${match[2]}-${match[3]}` : null;
}

// A message "14:05:12 Drapeau rouge" as its time and text.
function readMessage(text) {
  const line = clean(text, 400);
  if (!line) return null;
  const match = /^(\d{1,2}[:h]\d{2}(?::\d{2})?)\s*[-–—:]?\s*(.*)$/.exec(line);
  return match && match[2] ? { time: match[1].replace('h', ':'), text: match[2] } : { time: '', text: line };
}

// outline: {title, date, tables: [[[cell text…] per row] per table], messages: [text]},
// as national/classification.js reads it. Gives {snapshot} or {error} (French): a page
// without a title or without a classification of at least one row is no classification.
export function readClassification(outline) {
  const title = clean(outline?.title);
  if (!title) return { error: 'page sans titre de séance' };
  let header = null;
  let body = [];
  for (const table of outline.tables ?? []) {
    const at = table.findIndex((cells) => readHeader(cells) !== null);
    if (at < 0) continue;
    header = readHeader(table[at]);
    body = table.slice(at + 1);
    break;
  }
  if (!header) return { error: 'pas de classement sur la page' };
  const rows = [];
  const numbers = new Set();
  for (const cells of body.slice(0, MAX_ROWS)) {
    const row = Object.create(null);
    header.forEach((key, i) => {
      if (key !== null) row[key] = cells[i] ?? '';
    });
    const number = clean(row.number).replace(/^#/, '');
    if (!NUMBER.test(number) || numbers.has(number)) continue;
    numbers.add(number);
    const pos = integer(row.pos);
    rows.push({
      pos,
      number,
      rider: clean(row.rider),
      team: clean(row.team),
      cat: clean(row.cat, 40),
      brand: clean(row.brand, 40),
      laps: 'laps' in row ? integer(row.laps) : null,
      gap: readGap(row.gap, pos),
      bestMs: parseTime(row.best),
      lastMs: parseTime(row.last),
      sectorsMs: [parseTime(row.s1), parseTime(row.s2), parseTime(row.s3)],
    });
  }
  if (!rows.length) return { error: 'classement vide' };
  const messages = [];
  for (const text of (outline.messages ?? []).slice(0, MAX_MESSAGES)) {
    const message = readMessage(text);
    if (message) messages.push(message);
  }
  return {
    snapshot: {
      title, kind: sessionKind(title), date: readDate(outline.date), lapColumn: header.includes('laps'), rows, messages,
    },
  };
}

// ---- one session -----------------------------------------------------------------------

function isoDay(ms) {
  const day = new Date(ms);
  const two = (n) => String(n).padStart(2, '0');
  return `${day.getFullYear()}-${two(day.getMonth() + 1)}-${two(day.getDate())}`;
}

// Which session a snapshot is: the series, its title and its day (the page's, else the
// day it was seen). The same three after a restart are the same session.
export function sessionIdentity(series, snapshot, nowMs) {
  return { source: series, event: snapshot.title, session: snapshot.date ?? isoDay(nowMs) };
}

export function sameNationalSession(a, b) {
  return Boolean(a && b) && a.source === b.source && a.event === b.event && a.session === b.session;
}

// What is followed of a session: when its first snapshot was seen, and per bike what
// was last taken in.
export function createTracker(identity, snapshot, nowMs) {
  return { identity, firstAt: nowMs, lapColumn: snapshot.lapColumn, bikes: {}, messages: [] };
}

const seconds = (ms) => Math.round(ms) / 1000;

function passing(number, lap, lapMs, sectorsMs, raceS, pos) {
  const timed = Number.isInteger(lapMs);
  const sectors = timed && sectorsAddUp(sectorsMs, lapMs) ? sectorsMs.map(seconds) : [null, null, null];
  return {
    n: number, lap, t: timed ? seconds(lapMs) : null, i1: sectors[0], i2: sectors[1], i3: sectors[2],
    race: raceS === null ? null : Math.round(raceS * 1000) / 1000, pos, di: 1,
  };
}

// The laps of one bike since what the tracker held: gives the passings and the bike's
// new state.
function bikeLaps(held, row, nowMs, firstAt, lapColumn) {
  const sinceFirst = (nowMs - firstAt) / 1000;
  const out = [];
  if (!held) {
    const lap = lapColumn ? row.laps : (row.lastMs === null ? 0 : 1);
    if (!lap || row.lastMs === null) {
      return { passings: out, state: { laps: lap ?? 0, lastMs: row.lastMs, race: null, seenAt: nowMs, changedAt: null } };
    }
    // A bike first seen on its first lap counts its race from it; later, from now.
    const race = lap === 1 ? row.lastMs / 1000 : sinceFirst;
    out.push(passing(row.number, lap, row.lastMs, row.sectorsMs, race, row.pos));
    return { passings: out, state: { laps: lap, lastMs: row.lastMs, race, seenAt: nowMs, changedAt: nowMs } };
  }
  let count = 0;
  if (lapColumn && row.laps !== null) {
    count = Math.max(0, row.laps - held.laps);
  } else if (row.lastMs !== null && row.lastMs !== held.lastMs) {
    count = 1;
    // A gap of ours longer than this lap may hide laps: as many as the time since the
    // last change holds.
    if (held.changedAt !== null && nowMs - held.seenAt > row.lastMs) {
      count = Math.max(1, Math.round((nowMs - held.changedAt) / row.lastMs));
    }
  }
  if (!count) return { passings: out, state: { ...held, seenAt: nowMs } };
  const lap = held.laps + count;
  let race;
  // A bike that had no lap yet counts its race from its first lap.
  if (held.race === null) race = held.laps === 0 && count === 1 && row.lastMs !== null && lapColumn ? row.lastMs / 1000 : sinceFirst;
  else if (count === 1 && row.lastMs !== null) race = held.race + row.lastMs / 1000;
  else race = held.race + (nowMs - (held.changedAt ?? held.seenAt)) / 1000;
  // The laps we did not see: no time, a race time between the two we know.
  for (let k = 1; k < count; k += 1) {
    const between = held.race === null ? null : held.race + ((race - held.race) * k) / count;
    out.push(passing(row.number, held.laps + k, null, [null, null, null], between, null));
  }
  out.push(passing(row.number, lap, row.lastMs, row.sectorsMs, race, row.pos));
  return { passings: out, state: { laps: lap, lastMs: row.lastMs, race, seenAt: nowMs, changedAt: nowMs } };
}

const COLUMNS = ['n', 'lap', 'run', 'ss', 't', 'i1', 'i2', 'i3', 'i4', 'i5', 'race', 'pos', 'pos_cat', 'spd', 'pin',
  'pout', 'pinf', 'poutf', 'tst', 'di'];

function toColumns(passings) {
  const cols = Object.fromEntries(COLUMNS.map((key) => [key, []]));
  for (const item of passings) {
    for (const key of COLUMNS) cols[key].push(item[key] ?? (key === 'run' ? 1 : null));
  }
  return cols;
}

function raceHeader(series, snapshot, lapColumn) {
  const header = {
    name: snapshot.title, session_type: snapshot.kind, event_name: SERIES[series]?.label ?? series,
  };
  // Without a lap column the laps are counted from when the page started watching.
  header.lapsCounted = lapColumn ? 'timing' : 'watching';
  return header;
}

// One snapshot taken into the session followed: gives {tracker, batch, newBikes}, batch
// a partial session document (race, bikes, cols, raceControl when new messages came).
// A bike missing from the snapshot keeps what it had.
export function advanceSession(tracker, series, snapshot, nowMs) {
  const bikes = { ...tracker.bikes };
  const passings = [];
  const rows = [];
  const newBikes = [];
  for (const row of snapshot.rows) {
    const held = tracker.bikes[row.number] ?? null;
    if (!held) newBikes.push(row.number);
    const step = bikeLaps(held, row, nowMs, tracker.firstAt, tracker.lapColumn);
    bikes[row.number] = step.state;
    passings.push(...step.passings);
    const state = step.state;
    rows.push({
      number: row.number, team: row.team, brand: row.brand, cat: row.cat, pos: row.pos, drivers: [row.rider],
      currentDriverIdx: 1, lastDi: 1, totalLaps: state.laps, gapFirst: row.gap,
      bestLap: row.bestMs === null ? null : seconds(row.bestMs), lastLap: row.lastMs === null ? null : seconds(row.lastMs),
      pitStops: 0, pitIn: false, pitOut: false, pitEst: null,
      ...(state.race === null ? {} : { _lastRace: state.race, lastEpochMs: Math.round(state.changedAt ?? nowMs) }),
    });
  }
  // A message shown in every snapshot is one message: its time and text.
  const known = new Set(tracker.messages);
  const fresh = [];
  for (const message of snapshot.messages) {
    const id = `${message.time}\u001f${message.text}`;
    if (known.has(id)) continue;
    known.add(id);
    fresh.push({ id, t: Math.round((nowMs - tracker.firstAt) / 1000), time: message.time, text: message.text });
  }
  const leaderLap = Math.max(0, ...Object.values(bikes).map((bike) => bike.laps));
  const batch = {
    race: { ...raceHeader(series, snapshot, tracker.lapColumn), leaderLap },
    bikes: rows,
    cols: toColumns(passings),
    source: series,
  };
  const next = { ...tracker, bikes, messages: [...tracker.messages, ...fresh.map((message) => message.id)] };
  return { tracker: next, batch, newBikes, messages: fresh };
}

// The whole session document a first snapshot starts: the batch with the page's
// members it needs.
export function startSession(series, snapshot, nowMs) {
  const identity = sessionIdentity(series, snapshot, nowMs);
  const step = advanceSession(createTracker(identity, snapshot, nowMs), series, snapshot, nowMs);
  return { ...step, document: { ...step.batch, raceControl: step.messages } };
}

// Is this tracker, read back from a backup, one we can carry on?
export function readTracker(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const { identity, firstAt, lapColumn, bikes, messages } = value;
  if (!identity || typeof identity.source !== 'string' || typeof identity.event !== 'string' || typeof identity.session !== 'string') return null;
  if (!Number.isFinite(firstAt) || typeof lapColumn !== 'boolean' || !Array.isArray(messages)) return null;
  if (!bikes || typeof bikes !== 'object' || Array.isArray(bikes)) return null;
  const kept = Object.create(null);
  for (const [number, bike] of Object.entries(bikes)) {
    if (!NUMBER.test(number) || !bike || !Number.isInteger(bike.laps) || bike.laps < 0) return null;
    const time = (v) => v === null || Number.isFinite(v);
    if (!time(bike.lastMs) || !time(bike.race) || !Number.isFinite(bike.seenAt) || !time(bike.changedAt)) return null;
    kept[number] = { laps: bike.laps, lastMs: bike.lastMs, race: bike.race, seenAt: bike.seenAt, changedAt: bike.changedAt };
  }
  return { identity: { ...identity }, firstAt, lapColumn, bikes: { ...kept }, messages: messages.filter((id) => typeof id === 'string') };
}
