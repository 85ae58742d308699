// The weather station's figures, without the page: the circuits and their main
// straights, the relay's answers read and checked, the estimates drawn from them (air
// density and the engine, the wind along the straight, the track's trend), the race
// moment a recorded session stands at, and the twelve-hour windows of the history.
import { sessionStart } from './session_files.js';

export const HOUR_MS = 3600_000;
export const WINDOW_HOURS = 12;
export const WINDOW_MS = WINDOW_HOURS * HOUR_MS;
export const LIVE_REFRESH_MS = 10 * 60_000;
export const FORECAST_HOURS = 12;
// A window whose request failed is asked again after this long, never at every tick.
export const RETRY_MS = 60_000;
const MAX_HOURS = 48;

// heading: the direction of travel along the start-and-finish straight, in degrees
// from north (a default the user adjusts on site); zone: the circuit's local time.
export const WEATHER_CIRCUITS = Object.freeze({
  spa: Object.freeze({ label: 'Spa-Francorchamps', lat: 50.4372, lon: 5.9714, heading: 30, zone: 'Europe/Brussels' }),
  lemans: Object.freeze({ label: 'Le Mans', lat: 47.9553, lon: 0.2134, heading: 20, zone: 'Europe/Paris' }),
  suzuka: Object.freeze({ label: 'Suzuka', lat: 34.8431, lon: 136.5407, heading: 60, zone: 'Asia/Tokyo' }),
  paulricard: Object.freeze({ label: 'Paul Ricard', lat: 43.2506, lon: 5.7917, heading: 90, zone: 'Europe/Paris' }),
});
export const WEATHER_CIRCUIT_IDS = Object.freeze(Object.keys(WEATHER_CIRCUITS));

// A heading as the user types it: whole degrees 0..359 (360 is north again); null when
// it is no number.
export function readHeading(value) {
  const number = typeof value === 'number' ? value : Number(String(value ?? '').trim().replace(',', '.'));
  if (String(value ?? '').trim() === '' || !Number.isFinite(number)) return null;
  return ((Math.round(number) % 360) + 360) % 360;
}

// ---- the relay's answers ----------------------------------------------------------

const RANGES = Object.freeze({
  airTemp: [-60, 60], trackTemp: [-60, 90], humidity: [0, 100], pressure: [300, 1100], windSpeed: [0, 400],
  windGust: [0, 500], windDirection: [0, 360], cloud: [0, 100], precipitation: [0, 500], rainProbability: [0, 100],
  rainProbability3h: [0, 100], visibility: [0, 200_000], dewPoint: [-80, 60],
});
const CURRENT_FIELDS = Object.freeze(['airTemp', 'trackTemp', 'humidity', 'pressure', 'windSpeed', 'windGust', 'windDirection',
  'cloud', 'precipitation', 'rainProbability3h', 'visibility', 'dewPoint']);
const HOUR_FIELDS = Object.freeze(['airTemp', 'trackTemp', 'humidity', 'pressure', 'rainProbability', 'precipitation',
  'windSpeed', 'windGust', 'windDirection', 'cloud']);

const own = (value, key) => (value !== null && typeof value === 'object' && Object.prototype.hasOwnProperty.call(value, key) ? value[key] : undefined);

// A figure inside its range, else null (shown as "—"): one wrong figure never hides the rest.
function figure(value, key) {
  const [min, max] = RANGES[key];
  return typeof value === 'number' && Number.isFinite(value) && value >= min && value <= max ? value : null;
}

function instant(value) {
  if (typeof value !== 'string' || value.length > 40) return null;
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? ms : null;
}

function fields(answer, names) {
  const read = {};
  for (const name of names) read[name] = figure(own(answer, name), name);
  return read;
}

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const invalid = (why) => ({ error: why });

// Each reader gives {value} or {error}: the answer's known members only, each checked;
// an answer that is no object, an array beyond its bound or hours without a time is refused.
function readHours(list, max = MAX_HOURS) {
  if (!Array.isArray(list)) return null;
  if (list.length > max) return null;
  const hours = [];
  for (const item of list) {
    const time = instant(own(item, 'time'));
    if (!isObject(item) || time === null) continue;
    hours.push({ time, ...fields(item, HOUR_FIELDS) });
  }
  hours.sort((a, b) => a.time - b.time);
  return hours;
}

export function readCurrent(answer) {
  if (!isObject(answer)) return invalid('no object');
  const time = instant(own(answer, 'time'));
  if (time === null) return invalid('time');
  const isDay = own(answer, 'isDay');
  return { value: { time, ...fields(answer, CURRENT_FIELDS), isDay: typeof isDay === 'boolean' ? isDay : null } };
}

const CLOCK = /^([01]\d|2[0-3]):[0-5]\d$/;
const clockText = (value) => (typeof value === 'string' && CLOCK.test(value) ? value : null);

export function readForecast(answer) {
  if (!isObject(answer)) return invalid('no object');
  const hourly = readHours(own(answer, 'hourly'));
  if (!hourly) return invalid('hourly');
  return { value: { sunrise: clockText(own(answer, 'sunrise')), sunset: clockText(own(answer, 'sunset')), hourly } };
}

export function readHistory(answer) {
  if (!isObject(answer)) return invalid('no object');
  const hourly = readHours(own(answer, 'hourly'));
  if (!hourly) return invalid('hourly');
  const source = own(answer, 'source');
  return { value: { time: instant(own(answer, 'time')), source: source === 'archive' || source === 'forecast' ? source : null, hourly } };
}

// The radar's attributions: a text and at most 8 https links (anything else is dropped).
export function readAttribution(answer) {
  if (!isObject(answer)) return invalid('no object');
  const text = own(answer, 'text');
  const list = own(answer, 'links');
  const links = [];
  for (const link of Array.isArray(list) ? list.slice(0, 8) : []) {
    const label = own(link, 'label');
    const url = httpsAddress(own(link, 'url'));
    if (typeof label === 'string' && label.length <= 80 && url) links.push({ label, url });
  }
  return { value: { text: typeof text === 'string' ? text.slice(0, 300) : '', links } };
}

// An https address of at most 500 characters, as the system's browser is given it; else null.
export function httpsAddress(value) {
  if (typeof value !== 'string' || value.length > 500) return null;
  try {
    const url = new URL(value);
    return url.protocol === 'https:' && !url.username && !url.password ? url.href : null;
  } catch {
    return null;
  }
}

// ---- estimates ----------------------------------------------------------------------

const STANDARD_DENSITY = 1.225;  // kg/m³ at 15 °C and 1013.25 hPa

// Saturation vapour pressure over water, hPa (Magnus).
function saturation(celsius) {
  return 6.1078 * 10 ** ((7.5 * celsius) / (celsius + 237.3));
}

// Air density in kg/m³ from the temperature (°C), the station pressure (hPa) and the
// relative humidity (%): dry air and water vapour as two ideal gases. Null when a figure lacks.
export function airDensity(celsius, pressure, humidity) {
  if (![celsius, pressure, humidity].every(Number.isFinite)) return null;
  const kelvin = celsius + 273.15;
  const vapour = (humidity / 100) * saturation(celsius);
  const dry = pressure - vapour;
  return (dry * 100) / (287.058 * kelvin) + (vapour * 100) / (461.495 * kelvin);
}

// The dew point in °C from the temperature and the relative humidity (Magnus); null
// when a figure lacks.
export function dewPoint(celsius, humidity) {
  if (!Number.isFinite(celsius) || !Number.isFinite(humidity) || humidity <= 0) return null;
  const gamma = Math.log(humidity / 100) + (17.62 * celsius) / (243.12 + celsius);
  return (243.12 * gamma) / (17.62 - gamma);
}

// The engine's gain (+) or loss (−) in % against standard air: an engine breathing air
// makes power in proportion to the mass of air it takes in.
export function engineEffect(density) {
  return Number.isFinite(density) ? (density / STANDARD_DENSITY - 1) * 100 : null;
}

// The angle between two bearings, −180 < angle ≤ 180.
function turn(from, to) {
  const angle = (((to - from) % 360) + 540) % 360 - 180;
  return angle === -180 ? 180 : angle;
}

// The wind along the main straight. windFrom: where the wind blows from (degrees, as
// weather reports give it); heading: the straight's direction of travel. A wind from
// the heading itself meets the bikes head on. along: km/h, + headwind, − tailwind;
// across: km/h; kind 'head', 'tail' or 'cross' (within 30° of square to the straight);
// topSpeed: the top speed's change in km/h (at full power the drag grows with the
// square of the air's speed and the power with the road speed: about −2/3 of the
// headwind).
export function straightWind(windFrom, speed, heading) {
  if (![windFrom, speed, heading].every(Number.isFinite)) return null;
  const angle = turn(heading, windFrom);
  const radians = (angle * Math.PI) / 180;
  const along = clean(speed * Math.cos(radians));
  const across = clean(Math.abs(speed * Math.sin(radians)));
  const kind = Math.abs(angle) <= 60 ? 'head' : Math.abs(angle) >= 120 ? 'tail' : 'cross';
  return { along, across, kind, topSpeed: clean((-2 / 3) * along) };
}

const clean = (value) => (Math.abs(value) < 1e-9 ? 0 : value);

// The track temperature's trend over the next hours from `at`: 'up', 'down' or
// 'steady' (within 1 °C), with the hourly curve it was read from.
export function trackTrend(hourly, at, hours = 3) {
  const curve = (hourly ?? []).filter((hour) => hour.trackTemp !== null && hour.time >= at - HOUR_MS && hour.time <= at + hours * HOUR_MS);
  if (curve.length < 2) return { trend: null, curve };
  const change = curve[curve.length - 1].trackTemp - curve[0].trackTemp;
  return { trend: change > 1 ? 'up' : change < -1 ? 'down' : 'steady', change, curve };
}

// The highest rain probability of the hours in [from, from + hours), null without any.
export function rainRisk(hourly, from, hours = FORECAST_HOURS) {
  let risk = null;
  for (const hour of hourly ?? []) {
    if (hour.time < from - HOUR_MS || hour.time >= from + hours * HOUR_MS || hour.rainProbability === null) continue;
    risk = risk === null ? hour.rainProbability : Math.max(risk, hour.rainProbability);
  }
  return risk;
}

// The alert's level for a rain probability: 'high' from 60 %, 'watch' from 30 %.
export function rainLevel(probability) {
  if (!Number.isFinite(probability)) return null;
  return probability >= 60 ? 'high' : probability >= 30 ? 'watch' : 'low';
}

// The weather at one instant from the hours around it: each figure drawn on a straight
// line between the two hours that frame it (the wind's direction the nearer hour's, a
// bearing does not average), the rain fallen the framing hour's. Null outside the hours.
export function weatherAt(hourly, at) {
  const hours = hourly ?? [];
  if (!hours.length || !Number.isFinite(at) || at < hours[0].time - HOUR_MS || at > hours[hours.length - 1].time + HOUR_MS) return null;
  let after = hours.findIndex((hour) => hour.time >= at);
  if (after === -1) after = hours.length - 1;
  const next = hours[after];
  const previous = after > 0 && next.time > at ? hours[after - 1] : next;
  const span = next.time - previous.time;
  const share = span > 0 ? (at - previous.time) / span : 0;
  const nearer = share < 0.5 ? previous : next;
  const value = { time: at, windDirection: nearer.windDirection, precipitation: (next.time > at ? next : nearer).precipitation };
  for (const key of ['airTemp', 'trackTemp', 'humidity', 'pressure', 'rainProbability', 'windSpeed', 'windGust', 'cloud']) {
    const [a, b] = [previous[key], next[key]];
    value[key] = a === null || b === null ? nearer[key] : a + (b - a) * share;
  }
  return value;
}

// ---- the race moment and the history's windows ------------------------------------------

// The wall-clock instant (epoch ms) of a session's race time 0 (a bike's last passing
// less its race time); null when no bike has both (date unknown).
export function sessionEpochBase(snapshot) {
  return sessionStart(snapshot)?.getTime() ?? null;
}

// The instant a recorded session stands at: its start plus the race time of the
// playback (seconds); null when the date is unknown or the position is none.
export function raceMoment(base, position) {
  return Number.isFinite(base) && Number.isFinite(position) ? base + Math.round(position * 1000) : null;
}

// The history comes in windows of twelve hours, each asked once: window k spans
// [anchor + 12 h·k, anchor + 12 h·(k + 1)) and is asked at its middle, which the
// relay's ±6 h covers. The anchor is the session start's hour, so every window's
// middle is a whole hour and a whole race maps to a few windows whatever the speed.
export function windowAnchor(base) {
  return Math.floor(base / HOUR_MS) * HOUR_MS;
}

export function windowIndex(anchor, moment) {
  return Math.floor((moment - anchor) / WINDOW_MS);
}

export function windowMiddle(anchor, index) {
  return anchor + index * WINDOW_MS + WINDOW_MS / 2;
}

// The history's windows for one circuit and one session: `fetchWindow(at)` resolves to
// a read history ({value} or {error}) or rejects. `need(moment)` gives the window's
// hours when held, else starts its one request (none while one is in flight, and a
// failed one only again after RETRY_MS) and gives null; `onChange` hears each answer.
export function createHistoryWindows({ anchor, fetchWindow, now = () => Date.now(), onChange = () => {} }) {
  const windows = new Map();  // index -> {state: 'pending'|'held'|'failed', value, error, at}
  let requests = 0;
  let closed = false;

  function start(index) {
    const entry = { state: 'pending', value: null, error: null, at: now() };
    windows.set(index, entry);
    requests += 1;
    Promise.resolve()
      .then(() => fetchWindow(windowMiddle(anchor, index)))
      .then((read) => {
        if (!read || read.error) throw new Error(read?.error ?? 'no answer');
        entry.state = 'held';
        entry.value = read.value;
      })
      .catch((error) => {
        entry.state = 'failed';
        entry.error = error;
        entry.at = now();
      })
      .finally(() => {
        if (!closed) onChange(index, entry);
      });
  }

  return {
    need(moment) {
      if (!Number.isFinite(moment)) return null;
      const index = windowIndex(anchor, moment);
      const entry = windows.get(index);
      if (!entry || (entry.state === 'failed' && now() - entry.at >= RETRY_MS)) start(index);
      return entry?.state === 'held' ? entry.value : null;
    },
    // The window's state for `moment`: {state, value, error} or null before any request.
    status(moment) {
      const entry = Number.isFinite(moment) ? windows.get(windowIndex(anchor, moment)) : undefined;
      return entry ? { state: entry.state, value: entry.value, error: entry.error } : null;
    },
    requests: () => requests,
    close() {
      closed = true;
    },
  };
}

// ---- the radar ------------------------------------------------------------------------

// The tile of a web-mercator grid at zoom z that holds a point, and the point's place
// inside it (0..1).
export function tileOf(lat, lon, zoom) {
  const scale = 2 ** zoom;
  const x = ((lon + 180) / 360) * scale;
  const sin = Math.sin((lat * Math.PI) / 180);
  const y = (0.5 - Math.log((1 + sin) / (1 - sin)) / (4 * Math.PI)) * scale;
  return { x: Math.floor(x), y: Math.floor(y), fx: x - Math.floor(x), fy: y - Math.floor(y) };
}

// The relay's paths of the 3 × 3 tiles around a circuit, row by row.
export function radarTiles(lat, lon, zoom = 7, at = null) {
  const centre = tileOf(lat, lon, zoom);
  const size = 2 ** zoom;
  const query = Number.isFinite(at) ? `?at=${encodeURIComponent(new Date(at).toISOString())}` : '';
  const tiles = [];
  for (let dy = -1; dy <= 1; dy += 1) {
    for (let dx = -1; dx <= 1; dx += 1) {
      const x = (centre.x + dx + size) % size;
      const y = Math.min(size - 1, Math.max(0, centre.y + dy));
      tiles.push(`/weather/v1/radar/${zoom}/${x}/${y}.png${query}`);
    }
  }
  return { tiles, fx: centre.fx, fy: centre.fy };
}

// The relay's paths for a circuit.
export function weatherPaths(circuit) {
  const place = `lat=${encodeURIComponent(circuit.lat)}&lon=${encodeURIComponent(circuit.lon)}`;
  return {
    current: `/weather/v1/current?${place}`,
    forecast: `/weather/v1/forecast?${place}&hours=${FORECAST_HOURS}`,
    history: (at) => `/weather/v1/history?${place}&at=${encodeURIComponent(new Date(at).toISOString())}`,
    attribution: '/weather/v1/radar/attribution',
  };
}
