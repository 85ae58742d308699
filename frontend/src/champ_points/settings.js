// What the championship points keep between runs: the imported standings of each
// category, the bike chosen for each team, and the race's own settings (the starting
// grids, "×1,5" and the race's length). All three are read back field by field: a stored
// value is outside data like any file.
import { defineSetting } from '../core/settings.js';
import { CATEGORIES } from '../logic/champ_points.js';

const MAX_ROWS = 400;
const MAX_ROUNDS = 12;
const MAX_PAIRS = 2000;
const GRID_PLACES = 5;
export const RACE_LENGTHS = Object.freeze(['auto', '24', 'short']);

const isText = (value, max) => typeof value === 'string' && value.length <= max;
const isPoints = (value) => typeof value === 'number' && Number.isFinite(value) && value >= 0 && value <= 10000;

function validRow(row) {
  if (!row || typeof row !== 'object' || Array.isArray(row)) return null;
  if (!isText(row.team, 200) || !row.team || !isPoints(row.total)) return null;
  if (!Array.isArray(row.rounds) || row.rounds.length > MAX_ROUNDS) return null;
  if (!row.rounds.every((value) => value === null || isPoints(value))) return null;
  const number = isText(row.number, 8) ? row.number : null;
  const pos = Number.isInteger(row.pos) && row.pos > 0 ? row.pos : 0;
  return { pos, number, team: row.team, rounds: [...row.rounds], total: row.total };
}

// {EWC: {rows, file}, Superstock: …, Production: …}: a category never imported is absent.
export function validStandings(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const kept = {};
  for (const category of CATEGORIES) {
    if (!Object.hasOwn(value, category)) continue;
    const held = value[category];
    if (!held || !Array.isArray(held.rows) || held.rows.length > MAX_ROWS) continue;
    const rows = held.rows.map(validRow);
    if (rows.some((row) => row === null)) continue;
    kept[category] = { rows, importedAt: isText(held.importedAt, 40) ? held.importedAt : '' };
  }
  return kept;
}

// [[teamKey, bike number]]: pairs, never an object keyed by a team's name, so no name a
// PDF prints ("__proto__", "constructor") can meet an inherited property.
export function validMapping(value) {
  if (!Array.isArray(value) || value.length > MAX_PAIRS) return undefined;
  return value.filter((pair) => Array.isArray(pair) && pair.length === 2 && isText(pair[0], 300) && isText(pair[1], 8) && pair[1])
    .map(([key, number]) => [key, number]);
}

export const RACE_DEFAULTS = Object.freeze({
  grid: Object.freeze({ EWC: Object.freeze([]), Superstock: Object.freeze([]), Production: Object.freeze([]) }),
  lastRound: false,
  length: 'auto',
});

export function validRaceSettings(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const grid = {};
  for (const category of CATEGORIES) {
    const given = value.grid && Object.hasOwn(value.grid, category) ? value.grid[category] : [];
    grid[category] = Array.isArray(given) ? given.slice(0, GRID_PLACES).map((number) => (isText(number, 8) ? number : '')) : [];
  }
  return {
    grid,
    lastRound: typeof value.lastRound === 'boolean' ? value.lastRound : false,
    length: RACE_LENGTHS.includes(value.length) ? value.length : 'auto',
  };
}

export const champStandings = defineSetting('champStandings', { kind: 'state', default: {}, validate: validStandings });
export const champMapping = defineSetting('champMapping', { kind: 'state', default: [], validate: validMapping });
export const champRace = defineSetting('champRace', { kind: 'state', default: validRaceSettings(RACE_DEFAULTS), validate: validRaceSettings });

export function rememberedMapping() {
  return new Map(champMapping.get());
}
