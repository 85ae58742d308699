// The settings of the settings dialog and of "Mon équipe". Each key is stored as
// "qv.<key>" and never changes once shipped. Theme and language are declared by
// their own modules (core/theme.js, core/i18n.js).
import { defineSetting, validators } from '../core/settings.js';
import { readStationName } from '../logic/team.js';

export const LIVE_SOURCES = Object.freeze(['ewc', 'fsbk', 'promosport']);
export const FUEL_RANGE = Object.freeze({ min: 1, max: 60, step: 1 });
export const TANK_RANGE = Object.freeze({ min: 5, max: 30, step: 0.5 });
// The stint target before the user first saves: the value the page's stint-target
// field has always started with, which the alerts and fuel views read.
export const DEFAULT_FUEL_TARGET = 28;
export const MY_TEAM_LIMIT = 60;
// A stored logo is a small PNG or JPEG data address (core/storage's quota is a few MB).
export const LOGO_MAX_CHARS = 400_000;
const LOGO = /^data:image\/(png|jpeg);base64,[A-Za-z0-9+/]+={0,2}$/;

const text = (max) => validators.text(max);
const bikeNumber = (value) => (typeof value === 'string' && /^[A-Za-z0-9]{1,6}$/.test(value) ? value : undefined);

export const apiKey = defineSetting('apiKey', {
  default: '', kind: 'secret',
  // A key is one line of printable text; what comes pasted around it is trimmed.
  validate: (value) => {
    if (typeof value !== 'string') return undefined;
    const key = value.trim();
    return key.length <= 512 && !/[\u0000-\u001f\u007f]/.test(key) ? key : undefined;
  },
});
export const teamMode = defineSetting('teamMode', { default: false, validate: validators.boolean });
// This workstation's name in team mode, shown to the team's other stations: its own,
// so it stays out of an exported configuration.
export const teamWorkstation = defineSetting('teamWorkstation', {
  default: '', kind: 'state', validate: (value) => (value === '' || readStationName(value) === value ? value : undefined),
});
export const liveSource = defineSetting('liveSource', { default: 'ewc', validate: validators.oneOf(...LIVE_SOURCES) });
// The chosen event and session are the program's memory of the last choice, not a
// preference to carry to another workstation: kept by Reset UI, left out of exports.
export const liveEvent = defineSetting('liveEvent', { default: '', kind: 'state', validate: text(200) });
export const liveSession = defineSetting('liveSession', { default: '', kind: 'state', validate: text(200) });
export const teamLogo = defineSetting('teamLogo', {
  default: '',
  validate: (value) => (value === '' || (typeof value === 'string' && value.length <= LOGO_MAX_CHARS && LOGO.test(value)) ? value : undefined),
});
export const fuelTarget = defineSetting('fuelTarget', {
  default: DEFAULT_FUEL_TARGET, validate: validators.number(FUEL_RANGE.min, FUEL_RANGE.max, FUEL_RANGE.step),
});
// The laps per tank typed by hand for one bike (the next-stop widget): bike number to
// laps, 1 to 60. It wins over the measured figures for that bike (logic/lap_target.js).
export const stintTargets = defineSetting('stintTargets', {
  default: {}, kind: 'state', validate: validStintTargets,
});
export const tankCapacity = defineSetting('tankCapacity', {
  default: 24, validate: validators.number(TANK_RANGE.min, TANK_RANGE.max, TANK_RANGE.step),
});
// The user's own bikes by number, in the order chosen.
export const myTeam = defineSetting('myTeam', {
  default: [],
  validate: (value) => {
    if (!Array.isArray(value) || value.length > MY_TEAM_LIMIT) return undefined;
    const numbers = value.map(bikeNumber);
    return numbers.includes(undefined) ? undefined : [...new Set(numbers)];
  },
});

function validStintTargets(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const kept = {};
  for (const [number, laps] of Object.entries(value).slice(0, 200)) {
    if (/^[A-Za-z0-9]{1,8}$/.test(number) && Number.isInteger(laps) && laps >= 1 && laps <= 60) kept[number] = laps;
  }
  return kept;
}
