// Session files as the page reads and writes them: the checks every file passes before
// it may replace the session shown, the choice of what several files opened together
// show, the export's document and name, the names of the automatic session files, and
// CSV both ways. Pure: the page's file feature does the reading and the commands.
//
// A file is outside input: shared between teams, edited by hand, or not a session at
// all. Nothing of it reaches the race state before the whole of it has been checked,
// so a refused file leaves the session as it was.
import { sessionKind } from './ranking.js';
import {
  SESSION_MEMBERS, bikeNumber, mergeCopies, normaliseSnapshot, passingCount, stackSnapshots, toDocument,
} from './snapshot.js';

export const ARCHIVE_FORMAT = 'qiro-vantor-archive';
export const REPLAY_BACKUP_FORMAT = 'qiro-vantor-replay';
const SETTINGS_FORMAT = 'qiro-vantor-settings';

// Keys that would reach an object's prototype when copied with an assignment.
const PROTOTYPE_KEYS = new Set(['__proto__', 'constructor', 'prototype']);

// Passing columns that hold numbers (or nothing): times, speeds, counts and flags.
const NUMBER_COLUMNS = ['lap', 'run', 'ss', 't', 'i1', 'i2', 'i3', 'i4', 'i5', 'race', 'pos', 'pos_cat', 'spd', 'pin',
  'pout', 'pinf', 'poutf', 'tst', 'di'];
const MEMBER_SHAPES = { raceLog: 'list', notes: 'any', fuelNotes: 'any', pitEvents: 'list', flagHistory: 'list' };

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Removes, in place, every key of a parsed JSON value that could reach a prototype.
export function dropPrototypeKeys(value) {
  if (value === null || typeof value !== 'object') return value;
  if (Array.isArray(value)) {
    for (const item of value) if (item !== null && typeof item === 'object') dropPrototypeKeys(item);
    return value;
  }
  for (const key of Object.keys(value)) {
    if (PROTOTYPE_KEYS.has(key)) delete value[key];
    else dropPrototypeKeys(value[key]);
  }
  return value;
}

function isNumberOrNothing(value) {
  return value === null || value === undefined || (typeof value === 'number' && Number.isFinite(value));
}

// A bike appearing twice in one file is kept once: its more complete copy.
function dedupeBikes(bikes) {
  const byNumber = new Map();
  for (const bike of bikes) {
    const number = bikeNumber(bike.number);
    const kept = byNumber.get(number);
    byNumber.set(number, kept ? mergeCopies(kept, bike) : bike);
  }
  return [...byNumber.values()];
}

// Checks a parsed file (its JSON value) before it may become a session. Gives
// {document} (a fresh, checked document) or {error}, a French text for the user.
export function checkSessionFile(value) {
  if (!isPlainObject(value)) return { error: "Ce fichier n'est pas une séance : il ne contient pas un objet JSON." };
  if (value.format === ARCHIVE_FORMAT) return { error: "Ce fichier est l'archive des courses, pas une séance." };
  if (value.format === SETTINGS_FORMAT) return { error: 'Ce fichier est une configuration Qiro Vantor, pas une séance.' };
  if (value.format === REPLAY_BACKUP_FORMAT) return { error: "Ce fichier est la sauvegarde d'un replay, pas une séance." };
  if (value.race === undefined && value.bikes === undefined && value.cols === undefined) {
    return { error: "Ce fichier n'est pas une séance : il n'a ni course (race), ni motos (bikes), ni passages (cols)." };
  }
  dropPrototypeKeys(value);
  const { snapshot, error } = normaliseSnapshot(value);
  if (error) return { error };
  const { cols } = snapshot;
  const count = passingCount(cols);
  for (const key of NUMBER_COLUMNS) {
    const column = cols[key];
    if (!column) continue;
    for (let i = 0; i < count; i += 1) {
      if (!isNumberOrNothing(column[i])) {
        const label = ['t', 'i1', 'i2', 'i3', 'i4', 'race', 'tst'].includes(key) ? 'temps' : 'valeur';
        return { error: `Séance illisible : ${label} non numérique dans la colonne ${key} (passage ${i + 1}).` };
      }
    }
  }
  const numbers = cols.n;
  if (numbers) {
    for (let i = 0; i < count; i += 1) {
      const n = numbers[i];
      if (n !== null && typeof n !== 'string' && !(typeof n === 'number' && Number.isFinite(n))) {
        return { error: `Séance illisible : numéro de moto illisible (passage ${i + 1}).` };
      }
    }
  }
  const document = { ...snapshot, bikes: dedupeBikes(snapshot.bikes) };
  for (const [member, shape] of Object.entries(MEMBER_SHAPES)) {
    const held = document[member];
    if (held === undefined) continue;
    if (shape === 'list' ? !Array.isArray(held) : (held === null || typeof held !== 'object')) delete document[member];
  }
  return { document };
}

// The event a session belongs to, compared without case or accents ('' when unnamed);
// with its kind, it decides what several files show together.
export function eventOf(document) {
  const name = document.race?.event_name;
  return typeof name === 'string' ? name.normalize('NFD').replace(/\p{M}/gu, '').trim().toLowerCase() : '';
}

// Several checked files opened together, [{name, document}]: each stays a session of
// the loaded stack; the session shown merges those of the same kind and event as the
// lead, which is the first race among them, else the first file (a race picked with a
// qualifying session shows the race). Gives {shown: [indices], lead}.
export function chooseShown(files) {
  const kinds = files.map((file) => sessionKind(file.document.race));
  let lead = kinds.indexOf('race');
  if (lead < 0) lead = 0;
  const event = eventOf(files[lead].document);
  const shown = [];
  files.forEach((file, index) => {
    if (kinds[index] === kinds[lead] && eventOf(file.document) === event) shown.push(index);
  });
  return { lead, shown };
}

// The qualifying sessions of the riders' colour groups: the colours name the riders of
// every team in their order (blue the first, yellow the second, red the third, green
// the fourth), so a lap of such a session that lacks its rider index is that rider's.
const GROUP_COLOURS = [/\b(bleu|blue)s?\b/, /\b(jaune|yellow)s?\b/, /\b(rouge|red)s?\b/, /\b(vert|green)s?\b/];

// The rider index (from 1) of a qualifying or practice session of one colour group, from
// its name; null for any other session.
export function colourGroupRider(race, fileName = '') {
  if (sessionKind(race) !== 'timed') return null;
  for (const text of [race?.name, race?.session_type, fileName]) {
    if (typeof text !== 'string') continue;
    const words = text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase().replace(/[^a-z0-9]+/g, ' ');
    const found = GROUP_COLOURS.findIndex((colour) => colour.test(words));
    if (found >= 0) return found + 1;
  }
  return null;
}

// The session shown for the chosen files: one file as it is; several stacked, each
// passing keeping the name of the session it came from, and a lap of a colour group's
// qualifying session that lacks its rider index given that group's rider. Keys are made
// unique.
export function mergeShown(files) {
  if (files.length === 1) return files[0].document;
  const used = new Set();
  const sessions = files.map((file, index) => {
    const base = String(file.name || file.document.race?.name || `Séance ${index + 1}`);
    let key = base;
    for (let n = 2; used.has(key); n += 1) key = `${base} (${n})`;
    used.add(key);
    return { key, document: file.document, rider: colourGroupRider(file.document.race, file.name) };
  });
  return stackSnapshots(sessions);
}

// ---- export ------------------------------------------------------------------------

// The document an export writes: the whole session, with the race log, notes, fuel
// notes, pit events and flag history, and when it was written.
export function exportDocument(snapshot, savedAt = new Date()) {
  const document = toDocument(snapshot);
  for (const member of SESSION_MEMBERS) if (document[member] === undefined) delete document[member];
  document.savedAt = savedAt.toISOString();
  return document;
}

// When a file was written (an export's savedAt), else the time of its last passing
// (the bikes' lastEpochMs), else null.
export function snapshotTime(document) {
  const saved = Date.parse(document?.savedAt ?? '');
  if (Number.isFinite(saved)) return new Date(saved);
  let latest = null;
  for (const bike of document?.bikes ?? []) {
    const value = bike?.lastEpochMs;
    if (Number.isFinite(value) && (latest === null || value > latest)) latest = value;
  }
  return latest === null ? null : new Date(latest);
}

// ---- file names --------------------------------------------------------------------

export const SESSION_NAME_MAX = 120;

// The rule the native side applies to automatic session files, checked before the call.
export function isValidSessionName(name) {
  return typeof name === 'string' && /^[A-Za-z0-9._-]+$/.test(name) && name.length >= 6
    && name.length <= SESSION_NAME_MAX && !name.startsWith('.') && name.endsWith('.json') && !name.includes('..');
}

// Letters without their accents, every other character "_", runs of "_" as one.
export function slugify(text) {
  return String(text ?? '').normalize('NFD').replace(/\p{M}/gu, '').replace(/[^A-Za-z0-9-]+/g, '_')
    .replace(/_+/g, '_').replace(/^[_-]+|[_-]+$/g, '');
}

const pad = (value) => String(value).padStart(2, '0');

// "2026-04-12_14h30" in local time.
export function fileStamp(date) {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}_${pad(date.getHours())}h${pad(date.getMinutes())}`;
}

// When a session began: its last passing's epoch less its race time, for the bike that
// has both; null without.
export function sessionStart(document) {
  for (const bike of document?.bikes ?? []) {
    if (Number.isFinite(bike?.lastEpochMs) && Number.isFinite(bike?._lastRace)) {
      return new Date(bike.lastEpochMs - Math.round(bike._lastRace * 1000));
    }
  }
  return null;
}

// event_session_date.ext: event, session and the session's date (its start when known,
// else `when`), slugified; at most 120 bytes, the date and the extension always kept, so
// two sessions never share a name.
export function sessionFileName(race, when, extension = 'json') {
  const stamp = fileStamp(when);
  const tail = `_${stamp}.${extension}`;
  const room = SESSION_NAME_MAX - tail.length;
  const event = slugify(race?.event_name).slice(0, Math.floor(room * 0.6));
  const session = slugify(race?.name || race?.session_type);
  const head = [event, session].filter(Boolean).join('_').slice(0, room).replace(/[_-]+$/, '');
  return `${head || 'seance'}${tail}`;
}

// ---- CSV ---------------------------------------------------------------------------

// Header names the CSV import understands: the passing columns by their own names, and
// the usual words for them; the bike's team, class, make, tyres and rider per row.
const CSV_ALIASES = {
  n: ['n', 'no', 'num', 'numero', 'number', 'bike', 'moto', 'dossard'],
  lap: ['lap', 'tour', 'laps', 'tours'],
  t: ['t', 'time', 'temps', 'lap_time', 'laptime', 'temps_tour', 'chrono'],
  i1: ['i1', 's1', 'sector1', 'secteur1'], i2: ['i2', 's2', 'sector2', 'secteur2'],
  i3: ['i3', 's3', 'sector3', 'secteur3'], i4: ['i4', 's4', 'sector4', 'secteur4'],
  i5: ['i5', 'speed', 'vitesse', 'vmax', 'top_speed'],
  race: ['race', 'race_time', 'temps_course', 'elapsed'],
  run: ['run', 'stint', 'relais'], ss: ['ss', 'stint_lap', 'tour_relais'],
  pos: ['pos', 'position'], pos_cat: ['pos_cat', 'position_cat'], spd: ['spd', 'avg_speed', 'vitesse_moyenne'],
  pin: ['pin', 'pit_in'], pout: ['pout', 'pit_out'], pinf: ['pinf'], poutf: ['poutf'], tst: ['tst', 'pit_time'],
  di: ['di', 'rider_index'],
  team: ['team', 'equipe'], cat: ['cat', 'category', 'categorie', 'class', 'classe'], brand: ['brand', 'marque'],
  tires: ['tires', 'tyres', 'pneus', 'pneu'], rider: ['rider', 'driver', 'pilote'],
};
const CSV_COLUMN = new Map();
for (const [key, names] of Object.entries(CSV_ALIASES)) for (const name of names) CSV_COLUMN.set(name, key);
const TIME_KEYS = new Set(['t', 'i1', 'i2', 'i3', 'i4', 'race', 'tst']);
const INTEGER_KEYS = new Set(['lap', 'run', 'ss', 'pos', 'pos_cat', 'pin', 'pout', 'pinf', 'poutf', 'di']);
const BIKE_TEXT_KEYS = ['team', 'cat', 'brand', 'tires'];

function headerKey(text) {
  const word = String(text).normalize('NFD').replace(/\p{M}/gu, '').trim().toLowerCase().replace(/[\s.°]+/g, '_').replace(/_+$/, '');
  return CSV_COLUMN.get(word) ?? null;
}

// The separator: ";" when the header line holds one (decimal commas then read as points), else ",".
function separatorOf(text) {
  const line = text.slice(0, text.search(/\r?\n|$/));
  const count = (char) => line.split(char).length - 1;
  if (count(';') > 0) return ';';
  if (count('\t') > count(',')) return '\t';
  return ',';
}

// A number as a CSV writes it: "136.034", "136,034", or a time "2:16.034" / "1:02:16,5".
function readNumber(text, key) {
  const value = text.trim().replace(/\u00a0/g, '');
  if (value === '') return null;
  const clock = /^(?:(\d+):)?(\d{1,2}):(\d{1,2}(?:[.,]\d+)?)$/.exec(value);
  if (clock && TIME_KEYS.has(key)) {
    const [, h, m, s] = clock;
    return (h ? Number(h) * 3600 : 0) + Number(m) * 60 + Number(s.replace(',', '.'));
  }
  if (!/^[-+]?\d+(?:[.,]\d+)?$/.test(value)) return undefined;
  const number = Number(value.replace(',', '.'));
  if (INTEGER_KEYS.has(key) && !Number.isInteger(number)) return undefined;
  return number;
}

// A CSV table of passings (one row a passing, a header row naming the columns; "n" and
// "lap" required) as a session. Papa: the PapaParse library. Gives {document} or {error}.
export function parseCsvSession(text, fileName, Papa) {
  const source = String(text ?? '').replace(/^\uFEFF/, '');
  if (!source.trim()) return { error: 'Fichier CSV vide.' };
  const delimiter = separatorOf(source);
  const parsed = Papa.parse(source, { delimiter, skipEmptyLines: 'greedy' });
  const broken = parsed.errors.find((error) => error.type !== 'FieldMismatch');
  if (broken) return { error: `CSV illisible (ligne ${(broken.row ?? 0) + 1}) : ${broken.message}` };
  const [header, ...rows] = parsed.data;
  const keys = header.map(headerKey);
  const missing = ['n', 'lap'].filter((key) => !keys.includes(key));
  if (missing.length) return { error: `CSV refusé : colonnes manquantes (${missing.join(', ')}). La première ligne doit nommer les colonnes.` };
  if (!rows.length) return { error: 'CSV refusé : aucun passage sous la ligne des colonnes.' };
  const cols = {};
  for (const key of keys) if (key && !BIKE_TEXT_KEYS.includes(key) && key !== 'rider') cols[key] = [];
  const bikes = new Map();
  // Without a rider index, the rider named on the row gives it (counted from 1).
  const riders = keys.includes('di') ? null : [];
  for (const [index, row] of rows.entries()) {
    const line = index + 2;
    if (row.length !== header.length) {
      return { error: `CSV refusé : la ligne ${line} a ${row.length} colonnes au lieu de ${header.length}.` };
    }
    const number = String(row[keys.indexOf('n')] ?? '').trim();
    if (!number) return { error: `CSV refusé : ligne ${line} sans numéro de moto.` };
    const bike = bikes.get(number) ?? { number, drivers: [] };
    bikes.set(number, bike);
    let di = null;
    for (const [column, key] of keys.entries()) {
      if (!key) continue;
      const cell = String(row[column] ?? '');
      if (key === 'n') cols.n.push(number);
      else if (BIKE_TEXT_KEYS.includes(key)) {
        if (!bike[key] && cell.trim()) bike[key] = cell.trim();
      } else if (key === 'rider') {
        const name = cell.trim();
        if (name) {
          if (!bike.drivers.includes(name)) bike.drivers.push(name);
          di = bike.drivers.indexOf(name) + 1;
        }
      } else {
        const value = readNumber(cell, key);
        if (value === undefined) {
          const what = TIME_KEYS.has(key) ? "n'est pas un temps" : "n'est pas un nombre";
          return { error: `CSV refusé : ligne ${line}, colonne ${header[column].trim()} : « ${cell.trim()} » ${what}.` };
        }
        cols[key].push(value);
      }
    }
    riders?.push(di);
  }
  if (riders?.some((di) => di !== null)) cols.di = riders;
  const name = String(fileName ?? '').replace(/\.[^.]*$/, '') || 'Séance CSV';
  const document = { race: { name }, bikes: [...bikes.values()], cols, source: 'csv' };
  return checkSessionFile(document);
}

// A text cell that a spreadsheet would run as a formula is written with a leading quote;
// numbers, and texts that are plain numbers ("-12.5"), stay as they are.
export function neutraliseCell(text) {
  if (!/^[=+\-@]/.test(text) || /^[-+]?\d+(?:[.,]\d+)?$/.test(text)) return text;
  return `'${text}`;
}

// Rows of cells (texts, numbers, null) as a CSV text for a spreadsheet: a byte-order
// mark, ";" between cells and decimal commas by default, CRLF line ends, cells quoted
// when they hold the separator, a quote or a line break.
export function toCsv(rows, { separator = ';', decimal = ',' } = {}) {
  const cell = (value) => {
    if (value === null || value === undefined) return '';
    if (typeof value === 'number') return Number.isFinite(value) ? String(value).replace('.', decimal) : '';
    const text = neutraliseCell(String(value));
    return text.includes(separator) || /["\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
  };
  return `\uFEFF${rows.map((row) => row.map(cell).join(separator)).join('\r\n')}\r\n`;
}
