// Session files as the page reads and writes them: the checks every file passes before
// it may replace the session shown, the choice of what several files opened together
// show, the export's document and name, the names of the automatic session files, and
// CSV both ways. Pure: the page's file feature does the reading and the commands.
//
// A file is outside input: shared between teams, edited by hand, or not a session at
// all. Nothing of it reaches the race state before the whole of it has been checked,
// so a refused file leaves the session as it was.
import { sessionKind } from './ranking.js';
import { TOO_DEEP, dropPrototypeKeys } from './json_document.js';
import {
  SESSION_COLUMN, SESSION_MEMBERS, bikeNumber, mergeCopies, normaliseSnapshot, stackSnapshots, toDocument,
} from './snapshot.js';

export const ARCHIVE_FORMAT = 'qiro-vantor-archive';
export const REPLAY_BACKUP_FORMAT = 'qiro-vantor-replay';
const SETTINGS_FORMAT = 'qiro-vantor-settings';

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// What the views read of a file's header, bikes and own members, by type. A known field
// of another type (a name that is an object, a position that is text) is left out as if
// missing: the views write these fields as text and count with them.
const isText = (value) => typeof value === 'string';
const isNumber = (value) => typeof value === 'number' && Number.isFinite(value);
const isInteger = (value) => Number.isInteger(value);
const isTextOrNumber = (value) => isText(value) || isNumber(value);
const isFlag = (value) => typeof value === 'boolean' || value === 0 || value === 1;
const RACE_TYPES = {
  name: isText, flag: isText, elapsed: isText, remaining: isText, leaderLap: isNumber, session_type: isText,
  event_name: isText, circuit: isText,
};
const BIKE_TYPES = {
  number: isTextOrNumber, team: isText, brand: isText, cat: isText, pos: isNumber, catPos: isNumber, _catPos: isNumber,
  currentDriverIdx: isNumber, tires: isText, totalLaps: isNumber, pitStops: isNumber, gapFirst: isText, bestLap: isNumber,
  lastLap: isNumber, lastDi: isNumber, curRun: isNumber, curStintLaps: isNumber, lastEpochMs: isNumber, _lastRace: isNumber,
  pitIn: isFlag, pitOut: isFlag,
};
const PIT_EVENT_TYPES = { n: isTextOrNumber, lap: isInteger, count: isNumber, kind: isText, [SESSION_COLUMN]: isTextOrNumber };
const FLAG_ENTRY_TYPES = { flag: isText, state: isText, t: isNumber, elapsed: isText, remaining: isText };
// The page's own members: a list of records (each an object, its known fields typed) or
// any object; another shape leaves the member out.
const MEMBER_SHAPES = {
  raceLog: { list: true }, notes: { list: false }, fuelNotes: { list: false },
  pitEvents: { list: true, types: PIT_EVENT_TYPES }, flagHistory: { list: true, types: FLAG_ENTRY_TYPES },
};

// A copy of an object with its known fields of another type left out (null stays: it is
// how a file says "none").
function typedCopy(object, types) {
  const copy = { ...object };
  for (const [field, fits] of Object.entries(types)) {
    if (Object.hasOwn(copy, field) && copy[field] !== null && !fits(copy[field])) delete copy[field];
  }
  return copy;
}

function typedBike(bike) {
  const copy = typedCopy(bike, BIKE_TYPES);
  if (Object.hasOwn(copy, 'drivers')) {
    if (Array.isArray(copy.drivers)) copy.drivers = copy.drivers.map((name) => (isText(name) ? name : ''));
    else if (copy.drivers !== null) delete copy.drivers;
  }
  return copy;
}

// The document's own members in the shapes the page reads; the others are left out.
function typedMembers(document) {
  for (const [member, shape] of Object.entries(MEMBER_SHAPES)) {
    const held = document[member];
    if (held === undefined) continue;
    if (shape.list ? !Array.isArray(held) : !isPlainObject(held)) delete document[member];
    else if (shape.types) document[member] = held.filter(isPlainObject).map((record) => typedCopy(record, shape.types));
  }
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
  if (!dropPrototypeKeys(value)) return { error: `Séance illisible : ${TOO_DEEP}.` };
  // Partial crossings are the replay's lap in progress: no file holds its own.
  const file = { ...value };
  delete file.partials;
  const { snapshot, error } = normaliseSnapshot(file);
  if (error) return { error };
  const document = {
    ...snapshot, race: typedCopy(snapshot.race, RACE_TYPES), bikes: dedupeBikes(snapshot.bikes.map(typedBike)),
  };
  typedMembers(document);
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
  if (!header) return { error: 'CSV refusé : aucune ligne ne nomme les colonnes.' };
  const keys = header.map(headerKey);
  const numberAt = keys.indexOf('n');
  const missing = ['n', 'lap'].filter((key) => !keys.includes(key));
  if (missing.length) return { error: `CSV refusé : colonnes manquantes (${missing.join(', ')}). La première ligne doit nommer les colonnes.` };
  if (!rows.length) return { error: 'CSV refusé : aucun passage sous la ligne des colonnes.' };
  const twice = keys.find((key, column) => key && keys.indexOf(key) !== column);
  if (twice) return { error: `CSV refusé : deux colonnes de la première ligne désignent ${twice}.` };
  const cols = {};
  for (const key of keys) if (key && !BIKE_TEXT_KEYS.includes(key) && key !== 'rider') cols[key] = [];
  const bikes = new Map();
  // Each bike's riders by name, so a file naming a new rider on every row stays linear.
  const riderIndex = new Map();
  // Without a rider index, the rider named on the row gives it (counted from 1).
  const riders = keys.includes('di') ? null : [];
  for (const [index, row] of rows.entries()) {
    const line = index + 2;
    if (row.length !== header.length) {
      return { error: `CSV refusé : la ligne ${line} a ${row.length} colonnes au lieu de ${header.length}.` };
    }
    const number = String(row[numberAt] ?? '').trim();
    if (!number) return { error: `CSV refusé : ligne ${line} sans numéro de moto.` };
    let bike = bikes.get(number);
    if (!bike) {
      bike = { number, drivers: [] };
      bikes.set(number, bike);
      riderIndex.set(bike, new Map());
    }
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
          const known = riderIndex.get(bike);
          if (!known.has(name)) known.set(name, bike.drivers.push(name));
          di = known.get(name);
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
