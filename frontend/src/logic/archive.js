// The race archive, "races_archive.json" in the data folder: a summary of each finished
// race kept, for the year-on-year comparison (teams present in both races, their
// deltas). Its layout:
//   {format: "qiro-vantor-archive", version: 1,
//    races: [{key, event, session, circuit, year, date, savedAt,
//             teams: [{number, team, cat, pos, catPos, laps, bestLap, pitStops, riders}]}]}
// A race is one entry per event, session and year: archiving it again replaces it.
// The file is read as outside input (it may come from another team's export): only the
// known fields of the expected types are kept.
import { parseJsonText } from './json_document.js';
import { ARCHIVE_FORMAT, sessionStart, slugify } from './session_files.js';
import { bikeNumber } from './snapshot.js';

export const ARCHIVE_VERSION = 1;

export function emptyArchive() {
  return { format: ARCHIVE_FORMAT, version: ARCHIVE_VERSION, races: [] };
}

const text = (value, max = 200) => (typeof value === 'string' ? value.slice(0, max) : '');
const number = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const integer = (value) => (Number.isInteger(value) ? value : null);

function cleanTeam(team) {
  return {
    number: bikeNumber(team?.number), team: text(team?.team), cat: text(team?.cat, 20), pos: integer(team?.pos),
    catPos: integer(team?.catPos), laps: integer(team?.laps), bestLap: number(team?.bestLap), pitStops: integer(team?.pitStops),
    riders: Array.isArray(team?.riders) ? team.riders.filter((rider) => typeof rider === 'string').map((rider) => rider.slice(0, 120)) : [],
  };
}

function cleanRace(race) {
  const teams = Array.isArray(race?.teams) ? race.teams.filter((team) => team && typeof team === 'object').map(cleanTeam) : [];
  return {
    key: text(race?.key), event: text(race?.event), session: text(race?.session), circuit: text(race?.circuit),
    year: integer(race?.year), date: text(race?.date, 40), savedAt: text(race?.savedAt, 40), teams,
  };
}

// A parsed value as an archive: {archive} or {error}.
export function checkArchive(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value) || value.format !== ARCHIVE_FORMAT) {
    return { error: "Ce fichier n'est pas une archive des courses Qiro Vantor." };
  }
  if (value.version !== ARCHIVE_VERSION) {
    // The version is shown only when it is a number: a file's value may be anything.
    const shown = typeof value.version === 'number' ? ` (${value.version})` : '';
    return { error: `Archive d'une version inconnue${shown}.` };
  }
  if (!Array.isArray(value.races)) return { error: "Archive illisible : la liste des courses manque." };
  const races = value.races.filter((race) => race && typeof race === 'object').map(cleanRace).filter((race) => race.key);
  return { archive: { format: ARCHIVE_FORMAT, version: ARCHIVE_VERSION, races } };
}

// The stored text (null: none yet) as an archive.
export function readArchive(storedText) {
  if (storedText === null || storedText === undefined || storedText === '') return { archive: emptyArchive() };
  const parsed = parseJsonText(storedText);
  return parsed.error ? { error: `Archive illisible : JSON invalide (${parsed.error}).` } : checkArchive(parsed.value);
}

// The summary of the session shown. rows: the standings ([{bike, pos, catPos}]).
export function archiveEntry(snapshot, rows, when = new Date()) {
  const race = snapshot.race ?? {};
  const start = sessionStart(snapshot) ?? when;
  const event = text(race.event_name) || text(race.name) || 'Course';
  const session = text(race.name) || text(race.session_type);
  const year = start.getFullYear();
  return cleanRace({
    key: `${slugify(event).toLowerCase()}|${slugify(session).toLowerCase()}|${year}`,
    event, session, circuit: text(race.circuit), year, date: start.toISOString(), savedAt: when.toISOString(),
    teams: rows.map(({ bike, pos, catPos }) => ({
      number: bike.number, team: bike.team, cat: bike.cat, pos, catPos, laps: bike.totalLaps, bestLap: bike.bestLap,
      pitStops: bike.pitStops, riders: bike.drivers,
    })),
  });
}

// The archive with the race added, or put in place of the entry of the same key.
export function withRace(archive, entry) {
  const races = archive.races.filter((race) => race.key !== entry.key);
  races.push(entry);
  races.sort((a, b) => a.date.localeCompare(b.date) || a.key.localeCompare(b.key));
  return { ...archive, races };
}

// Two archives joined: races of `added` replace those of the same key.
export function mergeArchives(archive, added) {
  return added.races.reduce(withRace, archive);
}

const teamKey = (name) => slugify(name).toLowerCase();

// The teams present in both races, in the later race's order, with the deltas later −
// earlier: positions (negative is better), laps, best lap in seconds (negative is faster).
export function compareRaces(earlier, later) {
  const before = new Map(earlier.teams.filter((team) => team.team).map((team) => [teamKey(team.team), team]));
  const rows = [];
  for (const team of [...later.teams].sort((a, b) => (a.pos ?? Infinity) - (b.pos ?? Infinity))) {
    const old = before.get(teamKey(team.team));
    if (!old || !team.team) continue;
    const delta = (a, b) => (a === null || b === null ? null : Math.round((a - b) * 1000) / 1000);
    rows.push({
      team: team.team, cat: team.cat, before: old, after: team,
      pos: delta(team.pos, old.pos), laps: delta(team.laps, old.laps), bestLap: delta(team.bestLap, old.bestLap),
    });
  }
  return rows;
}
