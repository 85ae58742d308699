// The page's entries for outside files, each as the page runs it, for the hostile-file
// tests and the mutation fuzzer (tests/page/fuzz/fuzz.mjs). An entry takes one input (a
// parsed JSON value, as the native dialogs and "snapshot.json" hand it over, or a text,
// as the page reads a file or a data file) and answers {loaded} or {refused: text}.
// What the page then does with what it accepted runs too: the race state loads it, the
// tower and every view's computation read it, the replay plays it, an export writes it
// and reads it back. It throws (a finding) when the page would have: an exception, a
// refusal without a text, a refusal that changed the state, a changed prototype, a
// checked session the race state then refuses, an export that does not read back.
import Papa from 'papaparse';
import { annotateSession, claimSession, raceState } from '../../../frontend/src/core/race_state.js';
import { allSettings, exportSettings, importSettings } from '../../../frontend/src/core/settings.js';
import { archiveEntry, compareRaces, emptyArchive, mergeArchives, readArchive, checkArchive } from '../../../frontend/src/logic/archive.js';
import { bestSectorsTable } from '../../../frontend/src/logic/best_sectors.js';
import { deriveSession } from '../../../frontend/src/logic/derived.js';
import { NEUTRAL_FILTERS } from '../../../frontend/src/logic/filters.js';
import { fuelTable } from '../../../frontend/src/logic/fuel_table.js';
import { parseJsonText } from '../../../frontend/src/logic/json_document.js';
import { gapSeries, lapTimeSeries, positionSeries } from '../../../frontend/src/logic/lap_charts.js';
import { lapHistory } from '../../../frontend/src/logic/lap_history.js';
import { keptMembers, readBackup as readLiveBackup, withMembers } from '../../../frontend/src/logic/live_backup.js';
import { pitTable } from '../../../frontend/src/logic/pit_table.js';
import { racePlan } from '../../../frontend/src/logic/race_plan.js';
import { rankBikes } from '../../../frontend/src/logic/ranking.js';
import { regularityTable } from '../../../frontend/src/logic/regularity.js';
import { createReplayCursor, prepareReplay } from '../../../frontend/src/logic/replay.js';
import { riderDistributions } from '../../../frontend/src/logic/rider_compare.js';
import { riderRecap } from '../../../frontend/src/logic/rider_recap.js';
import {
  checkSessionFile, chooseShown, exportDocument, mergeShown, parseCsvSession, toCsv,
} from '../../../frontend/src/logic/session_files.js';
import { bestStints, fastestLaps } from '../../../frontend/src/logic/top_chrono.js';
import { topSpeedTable } from '../../../frontend/src/logic/top_speed.js';
import { towerRows } from '../../../frontend/src/logic/tower.js';
import { ALERT_KINDS, createAlertWatch } from '../../../frontend/src/logic/alerts.js';
import { projectFinish } from '../../../frontend/src/logic/projection.js';
import { undercut } from '../../../frontend/src/logic/undercut.js';
import { warmupSeries } from '../../../frontend/src/logic/warmup.js';
import { backupText, readBackup as readReplayBackup } from '../../../frontend/src/replay/backup.js';
// Every setting the page declares, so an import meets the real validators.
import '../../../frontend/src/settings/values.js';
import '../../../frontend/src/filters/settings.js';
import '../../../frontend/src/tower/settings.js';
import '../../../frontend/src/views/registry.js';
import '../../../frontend/src/core/maker.js';
import '../../../frontend/src/alerts/settings.js';
import '../../../frontend/src/core/theme.js';
import '../../../frontend/src/core/i18n.js';
import { demonstrationSession, makeNationalSession, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { classificationPage } from '../../../tools/race_fixtures/national_pages.mjs';
import { outlineOf, parsePage } from '../../../frontend/src/national/classification.js';
import { advanceSession, readClassification, readTracker, startSession } from '../../../frontend/src/logic/national_timing.js';
import { NodeParser } from '../support/html_document.mjs';
import { emptyStock, moveStock, readStock, saveItem } from '../../../frontend/src/logic/stock.js';
import { mergeSharedMovements, movementsToShare, readTeamMessage } from '../../../frontend/src/logic/team.js';
import {
  airDensity, dewPoint, engineEffect, rainRisk, readAttribution, readCurrent, readForecast, readHistory, straightWind, trackTrend,
  WEATHER_CIRCUITS, weatherAt,
} from '../../../frontend/src/logic/weather.js';
import { weatherAnswers } from '../../support/maker_server.mjs';

export class Finding extends Error {}

function expect(condition, message) {
  if (!condition) throw new Finding(message);
}

// ---- prototypes --------------------------------------------------------------------

const PROTOTYPES = { Object: Object.prototype, Array: Array.prototype, Function: Function.prototype, String: String.prototype, Number: Number.prototype };

function prototypePicture() {
  const picture = new Map();
  for (const [name, proto] of Object.entries(PROTOTYPES)) {
    for (const key of Reflect.ownKeys(proto)) {
      const descriptor = Object.getOwnPropertyDescriptor(proto, key);
      picture.set(`${name}.${String(key)}`, descriptor.value ?? descriptor.get);
    }
    picture.set(`${name} prototype`, Object.getPrototypeOf(proto));
    picture.set(`${name} extensible`, Object.isExtensible(proto));
  }
  // What a file's "__proto__" column did: every array had its element.
  picture.set('[][0]', [][0]);
  picture.set('{}.x', ({}).x);
  for (const fn of [Object.prototype.toString, Object.prototype.valueOf, Object.prototype.hasOwnProperty]) {
    picture.set(`${fn.name} own keys`, Reflect.ownKeys(fn).join(','));
  }
  return picture;
}

const CLEAN = prototypePicture();

// Throws a finding when a prototype differs from the start of the run, after putting it back.
export function checkPrototypes() {
  const now = prototypePicture();
  const changed = [...CLEAN.keys(), ...now.keys()].filter((key) => !Object.is(CLEAN.get(key), now.get(key)));
  if (!changed.length) return;
  for (const [name, proto] of Object.entries(PROTOTYPES)) {
    for (const key of Reflect.ownKeys(proto)) if (!CLEAN.has(`${name}.${String(key)}`)) delete proto[key];
  }
  for (const fn of [Object.prototype.toString, Object.prototype.valueOf, Object.prototype.hasOwnProperty]) {
    for (const key of Reflect.ownKeys(fn)) if (!['length', 'name'].includes(key)) delete fn[key];
  }
  throw new Finding(`prototype changed: ${[...new Set(changed)].slice(0, 5).join(', ')}`);
}

// ---- seeds -------------------------------------------------------------------------

// A session as the real sources give it, with the page's own members as an export holds them.
function withMembersOf(session) {
  const first = session.bikes[0];
  const number = String(first.number);
  session.raceLog = [{ t: 600, icon: '🌧', text: 'Pluie S2' }];
  session.notes = { stop: { [number]: { 3: 'Pneus neufs' } }, stint: { [number]: { 1: 'Relais 1' } } };
  session.fuelNotes = { [number]: { 1: 0.82 } };
  session.pitEvents = [{ n: number, lap: 2, count: 1, kind: 'counter' }];
  session.flagHistory = [{ flag: 'GREEN', state: 'green', t: 0, elapsed: '00:00:00' }, { flag: 'SC', state: 'sc', t: 400, elapsed: '00:06:40' }];
  session.savedAt = '2026-04-12T12:05:00.000Z';
  return session;
}

// The first `count` passings of a session with its bikes: a small piece of a real-shaped race.
function firstPassings(session, count) {
  const cols = Object.fromEntries(Object.entries(session.cols).map(([key, column]) => [key, column.slice(0, count)]));
  const numbers = new Set(cols.n.map(String));
  return { ...session, bikes: session.bikes.filter((bike) => numbers.has(String(bike.number))), cols };
}

let sessionSeeds = null;
export function sessionSeedValues() {
  sessionSeeds ??= [
    withMembersOf(makeNationalSession({ kind: 'race', seed: 11, minutes: 8, count: 5 })),
    makeNationalSession({ kind: 'qualifying', seed: 12, minutes: 10, count: 4 }),
    withMembersOf(firstPassings(makeRace({ seed: 13, hours: 1, count: 6, classes: { EWC: 4, SST: 2 } }), 160)),
    // Its first 430 passings hold three laps the timing reported twice.
    firstPassings(demonstrationSession(), 430),
  ];
  return sessionSeeds.map((seed) => structuredClone(seed));
}

// A session as a CSV table the import reads: one row a passing, the rider named.
function csvOf(session, { separator, words }) {
  const keys = ['n', 'lap', 't', 'i1', 'i2', 'i3', 'i5', 'race', 'pos', 'pin', 'pout'];
  const names = words ? ['N°', 'Tour', 'Temps', 'S1', 'S2', 'S3', 'Vitesse', 'Temps course', 'Position', 'pit_in', 'pit_out'] : keys;
  const teams = new Map(session.bikes.map((bike) => [String(bike.number), bike]));
  const rows = [[...names, 'Équipe', 'Pilote']];
  for (let i = 0; i < session.cols.n.length; i += 1) {
    const bike = teams.get(String(session.cols.n[i]));
    const di = session.cols.di?.[i];
    rows.push([...keys.map((key) => session.cols[key]?.[i] ?? null), bike?.team ?? '', bike?.drivers?.[(di ?? 1) - 1] ?? '']);
  }
  const text = toCsv(rows, separator === ',' ? { separator: ',', decimal: '.' } : {});
  return text.replace(/^\uFEFF/, '');
}

function csvSeeds() {
  const [race, qualifying] = sessionSeedValues();
  return [csvOf(race, { separator: ';', words: true }), csvOf(qualifying, { separator: ',', words: false })];
}

function replayBackupSeeds() {
  return sessionSeedValues().slice(0, 3).map((session) => {
    const checked = checkSessionFile(session);
    const { replay } = prepareReplay(checked.document);
    return backupText({ identity: replay.identity, speed: 60, position: replay.end / 2, playing: true, savedAt: '2026-04-12T12:05:00.000Z' },
      JSON.stringify(replay.document));
  });
}

const LIVE_IDENTITY = Object.freeze({ source: 'ewc', event: 'E1', session: 'S1' });

function liveBackupSeeds() {
  const [race] = sessionSeedValues();
  return [
    JSON.stringify(withMembers(null, LIVE_IDENTITY, { notes: race.notes, fuelNotes: race.fuelNotes })),
    JSON.stringify({ ...withMembers(null, { ...LIVE_IDENTITY, session: 'S0' }, { notes: race.notes }), messages: [{ t: 1, text: 'Drapeau' }] }),
  ];
}

function archiveSeeds() {
  let archive = emptyArchive();
  for (const [i, session] of sessionSeedValues().entries()) {
    const loaded = claimSession('file').load(checkSessionFile(session).document);
    expect(loaded.ok, 'a seed loads');
    archive = mergeArchives(archive, { races: [archiveEntry(raceState.snapshot(), rankBikes(raceState.view()), new Date(Date.UTC(2024 + i, 3, 12)))] });
  }
  return [JSON.stringify(archive)];
}

function settingsSeeds() {
  return [JSON.stringify(exportSettings())];
}

// ---- what the page does with an accepted session ------------------------------------

const OPTIONS = { percent: 10, exclude: true, now: null, clock: null, stintSetting: 28 };

// Every computation of the tower and the views over the session shown, for a few bikes.
export function readEverything(view) {
  const numbers = view.snapshot.bikes.map((bike) => bike.number).slice(0, 3);
  const [reference = null] = numbers;
  const selection = { bikes: numbers, reference, pinned: numbers.slice(0, 1), myTeam: [] };
  const last = view.snapshot.cols.race?.reduce((high, value) => (typeof value === 'number' && value > high ? value : high), 0) ?? 0;
  for (const now of [null, last / 2, last + 30]) {
    towerRows(view, { selection, filters: NEUTRAL_FILTERS, threshold: 10, now, lastPassing: null, lapTargetOf: () => 20 });
  }
  deriveSession(view, 10, true);
  rankBikes(view);
  bestSectorsTable(view, numbers, { ...OPTIONS, value: 'best', group: 'bike' });
  topSpeedTable(view, numbers, { ...OPTIONS, value: 'best', group: 'bike', gap: 'rel', reference });
  regularityTable(view, numbers, { group: 'rider', sort: 'sigma', percent: 10, finishersOnly: true, now: last });
  racePlan(view, numbers, { ...OPTIONS, now: last / 2 });
  riderRecap(view, numbers, { ...OPTIONS, clock: 'replay', now: last / 2 });
  riderDistributions(view, numbers, { percent: 10, exclude: false });
  lapHistory(view, numbers, { count: 10, sectors: 4 });
  pitTable(view, numbers);
  fuelTable(view, numbers, { tank: 24 });
  fastestLaps(view, { count: 10 });
  bestStints(view, { count: 10, percent: 10 });
  warmupSeries(view, numbers, { mode: 'warmup', count: 3 });
  lapTimeSeries(view, numbers, { percent: 10, exclude: true });
  gapSeries(view, numbers, reference);
  positionSeries(view, numbers);
  projectFinish(view, { remaining: 3600, now: last / 2, percent: 10, watched: numbers });
  undercut(view, numbers[0], numbers[1], { stopIn: 2, pitTime: 65, rivalPitTime: 60 });
}

// The automatic alerts over a session's batches, every kind on, its first bikes watched.
function alertContext(view) {
  const numbers = view.snapshot.bikes.map((bike) => bike.number).slice(0, 3);
  return {
    kinds: Object.fromEntries(ALERT_KINDS.map((kind) => [kind, true])),
    watch: { pit: numbers, rival: numbers.slice(1), pace: numbers, pos: numbers },
    lapTarget: 20, paceThreshold: 8, percent: 10, session: raceState.session(),
  };
}

// A checked session loaded as the page loads it, alone and stacked with a second copy
// of itself (two sessions of one event, as Q1 and Q2), every reader run over it,
// replayed a few steps, exported and read back.
function useSession(document, name) {
  for (const files of [[{ name, document }], [{ name, document }, { name: `2 ${name}`, document: structuredClone(document) }]]) {
    const { shown } = chooseShown(files);
    const loaded = claimSession('file').load(mergeShown(shown.map((index) => files[index])));
    expect(loaded.ok, `a checked session is refused by the race state: ${loaded.error}`);
    readEverything(raceState.view());
  }
  const back = checkSessionFile(JSON.parse(JSON.stringify(exportDocument(raceState.snapshot()))));
  expect(!back.error, `an export does not read back: ${back.error}`);
  const prepared = prepareReplay(document);
  if (prepared.error) return;
  const cursor = createReplayCursor(prepared.replay);
  const claim = claimSession('replay');
  expect(claim.load(cursor.seek(0)).ok, 'a replay start is refused by the race state');
  const watch = createAlertWatch();
  watch.baseline(raceState.view(), alertContext(raceState.view()));
  const step = Math.max(prepared.replay.end / 4, 1);
  for (let time = step; time <= prepared.replay.end + step; time += step) {
    const batch = cursor.advance(time);
    if (!batch) continue;
    const applied = claim.apply(batch, { recorded: true });
    expect(applied.ok, `a replay batch is refused: ${applied.error}`);
    const found = watch.batch(raceState.view(), alertContext(raceState.view()));
    expect(Array.isArray(found.alerts) && found.alerts.every((alert) => ALERT_KINDS.includes(alert.kind)), 'the alerts raised have a kind');
  }
  readEverything(raceState.view());
}

// A refusal: a text, and the session shown as it was.
function refused(error, before) {
  expect(typeof error === 'string' && error.trim() !== '', 'refused without a text');
  expect(raceState.view() === before, 'a refused file changed the session shown');
  return { refused: error };
}

function baseline() {
  const [seed] = sessionSeedValues();
  const loaded = claimSession('file').load(checkSessionFile(seed).document);
  expect(loaded.ok, 'the baseline loads');
  return raceState.view();
}

// A national series' classification pages: both layouts, accented names, messages.
function nationalPageSeeds() {
  const messages = [{ atS: 30, time: '14:05:12', text: 'Drapeau jaune — « chute » virage 3' }];
  return ['fsbk', 'promosport'].map((series) => {
    const session = makeNationalSession({ kind: series === 'fsbk' ? 'race' : 'practice', series, seed: 14, minutes: 6, count: 5 });
    return classificationPage(session, 250, { series, messages, riders: { 1: 'ÉLÉONORE Zoë-Ñoël' }, inProgress: true });
  });
}

// ---- the entries -------------------------------------------------------------------

function sessionValue(value) {
  const before = baseline();
  const checked = checkSessionFile(value);
  if (checked.error) return refused(checked.error, before);
  useSession(checked.document, 'séance.json');
  return { loaded: true };
}

function csvText(text) {
  const before = baseline();
  const parsed = parseCsvSession(text, 'tours.csv', Papa);
  if (parsed.error) return refused(parsed.error, before);
  useSession(parsed.document, 'tours.csv');
  return { loaded: true };
}

function replayBackup(text) {
  const before = baseline();
  const read = readReplayBackup(text);
  if (read.none) return { refused: 'none' };
  if (read.error) return refused(read.error, before);
  const { replay, position } = read.backup;
  const cursor = createReplayCursor(replay);
  const claim = claimSession('replay');
  expect(claim.load(cursor.seek(position)).ok, 'a read backup is refused by the race state');
  const batch = cursor.advance(replay.end + 1);
  if (batch) expect(claim.apply(batch, { recorded: true }).ok, 'a read backup\'s batch is refused');
  readEverything(raceState.view());
  return { loaded: true };
}

function liveBackup(text) {
  const before = baseline();
  const read = readLiveBackup(text);
  if (read.none) return { refused: 'none' };
  if (read.error) return refused(read.error, before);
  const members = keptMembers(read.document, LIVE_IDENTITY, ['notes', 'fuelNotes']);
  if (members) {
    // As the notes feature restores them into the live session shown.
    const annotated = annotateSession(members);
    expect(annotated.ok, `the backup's members are refused by the race state: ${annotated.error}`);
    readEverything(raceState.view());
  }
  // The next write, for this session and another: it must never throw.
  JSON.stringify(withMembers(read.document, LIVE_IDENTITY, { notes: {} }));
  JSON.stringify(withMembers(read.document, { ...LIVE_IDENTITY, event: 'E2' }, { notes: {} }));
  return { loaded: true };
}

function archiveText(text) {
  const stored = readArchive(text);
  const parsed = parseJsonText(text);
  const imported = parsed.error ? { error: parsed.error } : checkArchive(parsed.value);
  for (const read of [stored, imported]) {
    if (read.error) {
      expect(typeof read.error === 'string' && read.error !== '', 'refused without a text');
      continue;
    }
    const merged = mergeArchives(emptyArchive(), read.archive);
    for (let i = 1; i < merged.races.length; i += 1) compareRaces(merged.races[i - 1], merged.races[i]);
    JSON.stringify(merged);
  }
  return stored.error ? { refused: stored.error } : { loaded: true };
}

// A page as the national feed reads it: the snapshot, a session started from it, the
// same page again and its tracker as the backup keeps it.
const NATIONAL_EPOCH = Date.UTC(2026, 3, 12, 12);
function nationalPage(text) {
  const before = baseline();
  const read = readClassification(outlineOf(parsePage(text, NodeParser)));
  if (read.error) return refused(read.error, before);
  const start = startSession('fsbk', read.snapshot, NATIONAL_EPOCH);
  const claim = claimSession('live');
  const loaded = claim.load(start.document);
  expect(loaded.ok, `a national session is refused by the race state: ${loaded.error}`);
  const step = advanceSession(start.tracker, 'fsbk', read.snapshot, NATIONAL_EPOCH + 10000);
  const applied = claim.apply(step.batch);
  expect(applied.ok, `a national page is refused by the race state: ${applied.error}`);
  expect(readTracker(JSON.parse(JSON.stringify(step.tracker))) !== null, 'a tracker the backup cannot give back');
  readEverything(raceState.view());
  return { loaded: true };
}

function settingsValues() {
  return JSON.stringify(allSettings().map((setting) => [setting.key, setting.get()]));
}

const settingsDefaults = settingsValues();

function settingsText(text) {
  const parsed = parseJsonText(text);
  const before = settingsValues();
  const result = parsed.error ? { ok: false, error: parsed.error } : importSettings(parsed.value);
  if (!result.ok) {
    expect(settingsValues() === before, 'a refused configuration changed a setting');
    return { refused: result.error };
  }
  JSON.stringify(exportSettings());
  // The next input starts from the defaults again.
  for (const setting of allSettings()) setting.reset();
  expect(settingsValues() === settingsDefaults, 'the settings went back to their defaults');
  return { loaded: true };
}

// ---- the maker's server ---------------------------------------------------------------

const SERVER_NOW = Date.UTC(2026, 5, 13, 14);

// The stock two team stations began from, and what one of them sends of its movements.
function teamStock() {
  let stock = emptyStock();
  for (const [reference, designation, quantity] of [['PN-AR', 'Pneu AR slick', '4'], ['PL-AV', 'Plaquettes AV', '6']]) {
    stock = saveItem(stock, { reference, designation, category: 'other', quantity, threshold: '' }).stock;
  }
  return stock;
}
const TEAM_STOCK = teamStock();

function teamMessageSeeds() {
  const [tyre, pads] = TEAM_STOCK.items;
  const moved = moveStock(moveStock(TEAM_STOCK, tyre.id, 'out', { bike: '37', note: 'crevaison', station: 'Muret', now: SERVER_NOW }),
    pads.id, 'in', { quantity: 2, station: 'Muret', now: SERVER_NOW + 1 });
  const movements = movementsToShare(moved, new Set(), { now: SERVER_NOW })
    .map((movement) => ({ ...movement, from: 'Muret', serverTime: new Date(SERVER_NOW).toISOString() }));
  return [
    JSON.stringify({ type: 'stock', movements, from: 'Muret', serverTime: new Date(SERVER_NOW).toISOString() }),
    JSON.stringify({ type: 'welcome', presence: [{ workstation: 'Muret', state: 'online' }, { workstation: 'Box 2', state: 'away' }], movements }),
    JSON.stringify({ type: 'presence', presence: [{ workstation: 'Muret', state: 'away' }] }),
    JSON.stringify({ type: 'error', error: 'Message refusé' }),
  ];
}

// A message of team mode's live channel, as the client takes it: read, then its movements
// merged into the stock, which must read back as it was written, no quantity below 0.
function teamMessage(text) {
  const message = readTeamMessage(text);
  if (!message) return { refused: 'message ignoré' };
  if (!message.movements) return { loaded: true };
  const merged = mergeSharedMovements(TEAM_STOCK, message.movements, { now: SERVER_NOW });
  const again = mergeSharedMovements(merged.stock, message.movements, { now: SERVER_NOW });
  expect(again.stock === merged.stock, 'a movement applied twice');
  for (const item of merged.stock.items) expect(Number.isInteger(item.quantity) && item.quantity >= 0, 'a quantity below 0');
  const read = readStock(JSON.parse(JSON.stringify(merged.stock)));
  expect(!read.error && read.dropped === 0, 'a merged stock that does not read back whole');
  return { loaded: true };
}

function weatherSeeds() {
  const place = { lat: WEATHER_CIRCUITS.lemans.lat, lon: WEATHER_CIRCUITS.lemans.lon };
  return [
    weatherAnswers.current(place, SERVER_NOW), weatherAnswers.forecast(place, SERVER_NOW, 12),
    weatherAnswers.history(place, SERVER_NOW - 30 * 86400_000, SERVER_NOW), weatherAnswers.attribution(),
  ].map((answer) => JSON.stringify(answer));
}

// One answer of the weather relay, through every reader the station has, then the
// figures the station draws from what was read.
function weatherAnswer(text) {
  const parsed = parseJsonText(text);
  if (parsed.error) return { refused: parsed.error };
  let taken = false;
  const current = readCurrent(parsed.value);
  for (const reader of [readForecast, readHistory, readAttribution]) {
    const read = reader(parsed.value);
    expect(typeof read.error === 'string' || read.value, 'a reader with neither a value nor an error');
    if (read.value?.hourly) {
      taken = true;
      const hours = read.value.hourly;
      const at = hours[0]?.time ?? SERVER_NOW;
      weatherAt(hours, at + 1800_000);
      trackTrend(hours, at);
      rainRisk(hours, at);
    } else if (read.value) taken = true;
  }
  if (current.value) {
    taken = true;
    const now = current.value;
    engineEffect(airDensity(now.airTemp, now.pressure, now.humidity));
    dewPoint(now.airTemp, now.humidity);
    straightWind(now.windDirection, now.windSpeed, 20);
  }
  return taken ? { loaded: true } : { refused: 'réponse météo refusée' };
}

// name: the entry; input: 'value' (a parsed JSON value) or 'text'; seeds(): its inputs.
export const ENTRIES = Object.freeze([
  { name: 'session_file', input: 'value', seeds: sessionSeedValues, run: sessionValue },
  { name: 'csv', input: 'text', seeds: csvSeeds, run: csvText },
  { name: 'replay_backup', input: 'text', seeds: replayBackupSeeds, run: replayBackup },
  { name: 'live_backup', input: 'text', seeds: liveBackupSeeds, run: liveBackup },
  { name: 'archive', input: 'text', seeds: archiveSeeds, run: archiveText },
  { name: 'settings_import', input: 'text', seeds: settingsSeeds, run: settingsText },
  { name: 'national_page', input: 'text', seeds: nationalPageSeeds, run: nationalPage },
  { name: 'team_message', input: 'text', seeds: teamMessageSeeds, run: teamMessage },
  { name: 'weather_answer', input: 'text', seeds: weatherSeeds, run: weatherAnswer },
]);

export function entryNamed(name) {
  return ENTRIES.find((entry) => entry.name === name) ?? null;
}

// Runs one input through an entry and checks the prototypes after it. Gives the
// entry's answer; throws what the page would have thrown, or a Finding.
export function runEntry(entry, input) {
  try {
    return entry.run(input);
  } finally {
    checkPrototypes();
  }
}
