// The weather station: a panel folded on the right edge of every workspace, unfolded by
// its "🌦 Météo" button at the bottom right. It shows the circuit's weather from the
// maker's weather relay: live, the current weather and the forecast, refreshed every
// ten minutes; for a recorded session (a replay, the demonstration, a file), the weather
// of the race moment the playback stands at, beside the weather at the circuit now. The
// station runs in the main window only, and only when the build names a maker's
// server. Every figure the relay sends is checked (logic/weather.js) and shown as text.
import { plugin } from '../core/bridge.js';
import { MAKER_CONFIGURED } from '../core/deployment.js';
import { byId, el, fill, onReady, setText, svgEl } from '../core/dom.js';
import { currentLanguage, onLanguage, registerTexts, t } from '../core/i18n.js';
import { makerRequest, makerUrl } from '../core/maker.js';
import { describeError, reportProblem } from '../core/problems.js';
import { raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { sessionNow } from '../core/session_clock.js';
import { defineSetting, validators } from '../core/settings.js';
import { isMainWindow } from '../core/window_kind.js';
import {
  airDensity, createHistoryWindows, dewPoint, engineEffect, FORECAST_HOURS, HOUR_MS, LIVE_REFRESH_MS, radarTiles, raceMoment,
  rainLevel, rainRisk, readAttribution, readCurrent, readForecast, readHeading, readHistory, sessionEpochBase, straightWind,
  trackTrend, WEATHER_CIRCUIT_IDS, WEATHER_CIRCUITS, weatherAt, weatherPaths, windowAnchor, windowIndex, WINDOW_MS,
} from '../logic/weather.js';
import { circuitOf } from '../logic/circuits.js';
import { WEATHER_TEXTS } from './texts.js';

registerTexts('weather', WEATHER_TEXTS);

export const weatherCircuit = defineSetting('weatherCircuit', {
  default: 'spa', kind: 'preference', validate: validators.oneOf(...WEATHER_CIRCUIT_IDS),
});
// The user's heading of each circuit's main straight, where it differs from ours.
export const weatherHeadings = defineSetting('weatherHeadings', {
  default: {},
  kind: 'preference',
  validate: (value) => {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return undefined;
    const headings = {};
    for (const id of WEATHER_CIRCUIT_IDS) {
      const heading = Object.prototype.hasOwnProperty.call(value, id) ? value[id] : undefined;
      if (Number.isInteger(heading) && heading >= 0 && heading < 360) headings[id] = heading;
    }
    return headings;
  },
});

const RECORDED = new Set(['replay', 'demo', 'file']);
const COMPASS = ['N', 'NNE', 'NE', 'ENE', 'E', 'ESE', 'SE', 'SSE', 'S', 'SSO', 'SO', 'OSO', 'O', 'ONO', 'NO', 'NNO'];
const COMPASS_EN = ['N', 'NNE', 'NE', 'ENE', 'E', 'ESE', 'SE', 'SSE', 'S', 'SSW', 'SW', 'WSW', 'W', 'WNW', 'NW', 'NNW'];

// ---- formatting ----

function number(value, digits = 0) {
  return new Intl.NumberFormat(currentLanguage() === 'en' ? 'en-GB' : 'fr-FR', { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(value);
}

function figure(value, unit, digits = 0) {
  return Number.isFinite(value) ? `${number(value, digits)}${unit}` : '—';
}

function signed(value, unit, digits = 1) {
  if (!Number.isFinite(value)) return '—';
  const text = number(Math.abs(value), digits);
  return `${value > 0 ? '+' : value < 0 ? '−' : '±'}${text}${unit}`;
}

function compass(degrees) {
  if (!Number.isFinite(degrees)) return '—';
  const names = currentLanguage() === 'en' ? COMPASS_EN : COMPASS;
  return names[Math.round((((degrees % 360) + 360) % 360) / 22.5) % 16];
}

function clock(ms, zone, withDay = false) {
  const options = { hour: '2-digit', minute: '2-digit', timeZone: zone };
  if (withDay) Object.assign(options, { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' });
  try {
    return new Intl.DateTimeFormat(currentLanguage() === 'en' ? 'en-GB' : 'fr-FR', options).format(new Date(ms));
  } catch {
    return new Date(ms).toISOString().slice(0, 16).replace('T', ' ');
  }
}

// ---- the station's state ----

const state = {
  open: false,
  sessionCircuit: null,   // the circuit the loaded session names, else null
  session: 0,
  live: { circuit: null, current: null, forecast: null, error: null, at: 0, pending: false },
  attribution: null,
  history: null,          // {key, anchor, windows}
  timer: null,
  version: 0,
  rendered: '',
};

const circuitId = () => state.sessionCircuit ?? weatherCircuit.get();
const circuit = () => WEATHER_CIRCUITS[circuitId()];
const headingOf = (id) => weatherHeadings.get()[id] ?? WEATHER_CIRCUITS[id].heading;
const recorded = () => RECORDED.has(raceState.feed());

function changed() {
  state.version += 1;
  render();
}

async function ask(path, read) {
  const answer = read(await makerRequest(path));
  if (answer.error) throw new Error(t('wx_bad_answer'));
  return answer.value;
}

// The current weather and the forecast of the station's circuit.
async function refreshLive() {
  const id = circuitId();
  if (state.live.pending && state.live.circuit === id) return;
  if (state.live.circuit !== id) state.live = { circuit: id, current: null, forecast: null, error: null, at: 0, pending: false };
  const live = state.live;
  live.pending = true;
  const paths = weatherPaths(circuit());
  try {
    const [current, forecast] = await Promise.all([ask(paths.current, readCurrent), ask(paths.forecast, readForecast)]);
    Object.assign(live, { current, forecast, error: null, at: Date.now() });
  } catch (error) {
    live.error = describeError(error);
  } finally {
    live.pending = false;
  }
  if (state.live === live) changed();
}

async function loadAttribution() {
  if (state.attribution) return;
  state.attribution = { text: '', links: [] };
  try {
    state.attribution = await ask(weatherPaths(circuit()).attribution, readAttribution);
  } catch (error) {
    state.attribution = null;
    reportProblem('weather', `Attributions du radar : ${describeError(error)}`);
  }
  changed();
}

// The history's windows of the session shown at the station's circuit, kept by its
// start: a seek loads the session again, and asks nothing again.
function historyOf(base) {
  const key = `${circuitId()}|${base}`;
  if (state.history?.key === key) return state.history;
  state.history?.windows.close();
  const paths = weatherPaths(circuit());
  const anchor = windowAnchor(base);
  state.history = {
    key,
    anchor,
    windows: createHistoryWindows({
      anchor,
      fetchWindow: (at) => makerRequest(paths.history(at)).then(readHistory).then((read) => (read.error ? { error: t('wx_bad_answer') } : read)),
      onChange: () => changed(),
    }),
  };
  return state.history;
}

// ---- drawing ----

const item = (label, value, extra = null) => el('div', { class: 'wx-item' },
  el('span', { class: 'wx-lbl', text: label }), el('span', { class: 'wx-val', text: value }), extra);

const beta = () => el('span', { class: 'badge badge-beta', text: 'BÊTA' });

function section(title, ...children) {
  return el('section', { class: 'wx-sec' }, el('h4', { class: 'wx-sec-title' }, title), ...children);
}

function windArrow(from) {
  if (!Number.isFinite(from)) return null;
  // The arrow points where the wind goes.
  return el('span', { class: 'wx-arrow', text: '↓', style: { transform: `rotate(${Math.round(from)}deg)` }, attrs: { 'aria-hidden': 'true' } });
}

function sparkline(curve, key, mark = null) {
  const values = curve.map((hour) => hour[key]).filter(Number.isFinite);
  if (values.length < 2) return null;
  const [low, high] = [Math.min(...values), Math.max(...values)];
  const first = curve[0].time;
  const span = Math.max(1, curve[curve.length - 1].time - first);
  const x = (time) => ((time - first) / span) * 200;
  const y = (value) => 36 - ((value - low) / Math.max(1, high - low)) * 32;
  const points = curve.filter((hour) => Number.isFinite(hour[key])).map((hour) => `${x(hour.time).toFixed(1)},${y(hour[key]).toFixed(1)}`).join(' ');
  return svgEl('svg', { class: 'wx-spark', attrs: { viewBox: '0 0 200 40', preserveAspectRatio: 'none', 'aria-hidden': 'true' } },
    svgEl('polyline', { attrs: { points, fill: 'none' } }),
    Number.isFinite(mark) && mark >= first && mark <= first + span
      ? svgEl('line', { class: 'wx-spark-now', attrs: { x1: x(mark).toFixed(1), x2: x(mark).toFixed(1), y1: 0, y2: 40 } }) : null);
}

// Bars of one figure by hour; `mark` the hour holding the moment.
function bars(hours, key, max, zone, mark = null, unit = '') {
  return el('div', { class: 'wx-bars' }, hours.map((hour) => {
    const value = hour[key];
    const share = Number.isFinite(value) ? Math.min(1, value / max) : 0;
    const on = Number.isFinite(mark) && mark >= hour.time && mark < hour.time + HOUR_MS;
    return el('div', { class: ['wx-bar', on && 'on'], attrs: { title: `${clock(hour.time, zone)} · ${figure(value, unit, unit === ' mm' ? 1 : 0)}` } },
      el('span', { class: 'wx-bar-fill', style: { height: `${Math.round(share * 100)}%` } }),
      el('span', { class: 'wx-bar-hour', text: clock(hour.time, zone).slice(0, 2) }));
  }));
}

function hourlyTable(hours, zone, mark = null) {
  return el('table', { class: 'wx-hourly' }, el('tbody', {}, hours.map((hour) => el('tr', {
    class: Number.isFinite(mark) && mark >= hour.time && mark < hour.time + HOUR_MS ? 'on' : null,
  },
  el('td', { text: clock(hour.time, zone) }),
  el('td', { class: 'num', text: figure(hour.airTemp, ' °C', 1) }),
  el('td', { class: 'num', text: figure(hour.rainProbability, ' %') }),
  el('td', { class: 'num', text: figure(hour.precipitation, ' mm', 1) }),
  el('td', { class: 'num', text: `${figure(hour.windSpeed, ' km/h')} ${compass(hour.windDirection)}` })))));
}

// What the station shows of one weather (the current one, or the race moment's).
function weatherSections(now, hours, at, { race, rain3h = null, sun = null }) {
  const place = circuit();
  const zone = place.zone;
  const risk = rainRisk(hours, at);
  const alert = rainLevel(Math.max(risk ?? -1, rain3h ?? -1));
  const density = airDensity(now.airTemp, now.pressure, now.humidity);
  const wind = straightWind(now.windDirection, now.windSpeed, headingOf(circuitId()));
  const trend = trackTrend(hours, at);
  const around = hours.filter((hour) => (race ? Math.abs(hour.time - at) <= 6 * HOUR_MS : hour.time >= at - HOUR_MS)).slice(0, 13);
  const next12 = hours.filter((hour) => hour.time >= at - HOUR_MS && hour.time < at + FORECAST_HOURS * HOUR_MS).slice(0, FORECAST_HOURS);
  const windText = wind ? t(`wx_${wind.kind}`, { value: figure(wind.kind === 'cross' ? wind.across : Math.abs(wind.along), ' km/h') }) : '—';
  return [
    el('div', { class: 'wx-main' },
      item(t('wx_air'), figure(now.airTemp, ' °C', 1)),
      item(t('wx_track'), figure(now.trackTemp, ' °C', 1)),
      item(t('wx_wind'), t('wx_wind_value', { speed: figure(now.windSpeed, ' km/h'), from: compass(now.windDirection) }), windArrow(now.windDirection))),
    el('div', { class: ['wx-rain', alert && `wx-rain-${alert}`] },
      el('b', { text: alert ? t(`wx_rain_${alert}`) : '—' }),
      el('span', { text: t('wx_rain_12h', { value: figure(risk, ' %') }) }),
      race ? el('span', { text: t('wx_rain_fallen', { value: figure(now.precipitation, ' mm', 1) }) })
        : el('span', { text: t('wx_rain_3h', { value: figure(rain3h, ' %') }) })),
    section([t('wx_impact'), ' ', beta()],
      item(t('wx_engine'), signed(engineEffect(density), ' %')),
      item(t('wx_straight'), windText),
      wind && wind.kind !== 'cross' ? item('', t('wx_top_speed', { value: signed(wind.topSpeed, ' km/h') })) : null),
    section([t('wx_trend'), ' ', beta()],
      item(t('wx_track'), trend.trend ? `${t(`wx_trend_${trend.trend}`)} (${signed(trend.change, ' °C')})` : '—'),
      sparkline(trend.curve, 'trackTemp', at)),
    section(race ? t('wx_hourly_race') : t('wx_hourly'), hourlyTable(around, zone, race ? at : null)),
    section(t('wx_risk'), bars(next12, 'rainProbability', 100, zone, null, ' %')),
    el('div', { class: 'wx-details' },
      item(t('wx_gusts'), figure(now.windGust, ' km/h')),
      item(t('wx_density'), figure(density, ' kg/m³', 3)),
      item(t('wx_humidity'), figure(now.humidity, ' %')),
      item(t('wx_pressure'), figure(now.pressure, ' hPa')),
      item(t('wx_dew'), figure(now.dewPoint ?? dewPoint(now.airTemp, now.humidity), ' °C', 1)),
      item(t('wx_visibility'), figure(Number.isFinite(now.visibility) ? now.visibility / 1000 : null, ' km', 1)),
      item(t('wx_cloud'), figure(now.cloud, ' %')),
      item(t('wx_sun'), sun ? `${sun.sunrise ?? '—'} / ${sun.sunset ?? '—'}` : '—')),
  ];
}

function radar() {
  const place = circuit();
  const { tiles, fx, fy } = radarTiles(place.lat, place.lon);
  const attribution = state.attribution;
  return section(t('wx_radar'),
    el('div', { class: 'wx-radar', attrs: { role: 'img', 'aria-label': t('wx_radar_alt') } },
      tiles.map((path) => el('img', { attrs: { src: makerUrl(path), alt: '', width: 256, height: 256, loading: 'lazy' } })),
      el('span', { class: 'wx-radar-pin', style: { left: `${((1 + fx) / 3) * 100}%`, top: `${((1 + fy) / 3) * 100}%` } })),
    attribution ? el('div', { class: 'wx-attrib' },
      el('span', { text: attribution.text }),
      attribution.links.map((link, index) => el('button', {
        class: 'wx-link', text: link.label, attrs: { type: 'button', title: link.url, 'data-act': `openWeatherLink:[${index}]` },
      }))) : null);
}

function liveBody() {
  const { current, forecast, error } = state.live;
  if (!current || !forecast) return [el('p', { class: 'wx-note', text: error ? t('wx_failed', { why: error }) : t('wx_loading') })];
  return [
    error ? el('p', { class: 'wx-error', text: t('wx_failed', { why: error }) }) : null,
    ...weatherSections(current, forecast.hourly, current.time, { race: false, rain3h: current.rainProbability3h, sun: forecast }),
    radar(),
    el('p', { class: 'wx-note', text: t('wx_updated', { time: clock(state.live.at, circuit().zone) }) }),
  ];
}

// The weather at the circuit now, in one line, beside the race moment's.
function nowLine() {
  const { current, error } = state.live;
  const text = current
    ? `${figure(current.airTemp, ' °C', 1)} · ${t('wx_track')} ${figure(current.trackTemp, ' °C', 1)} · ${t('wx_wind_value', { speed: figure(current.windSpeed, ' km/h'), from: compass(current.windDirection) })} · ${t('wx_rain_3h', { value: figure(current.rainProbability3h, ' %') })}`
    : error ? t('wx_failed', { why: error }) : t('wx_loading');
  return el('div', { class: 'wx-now' }, el('b', { text: t('wx_now') }), el('span', { text }));
}

function raceBody(moment) {
  if (moment === null) return [el('p', { class: 'wx-note', text: t('wx_date_unknown') }), nowLine()];
  const history = state.history;
  const hours = history.windows.need(moment);
  const status = history.windows.status(moment);
  if (!hours) {
    const text = status?.state === 'failed' ? t('wx_history_failed', { why: describeError(status.error) }) : t('wx_history_loading');
    return [el('p', { class: status?.state === 'failed' ? 'wx-error' : 'wx-note', text }), nowLine()];
  }
  // The neighbouring windows already held join in, so the curves run on at a window's edge.
  const index = windowIndex(history.anchor, moment);
  const merged = [-1, 0, 1].flatMap((offset) => history.windows.status(moment + offset * WINDOW_MS)?.value?.hourly ?? []);
  const seen = new Set();
  const all = merged.filter((hour) => !seen.has(hour.time) && seen.add(hour.time)).sort((a, b) => a.time - b.time);
  const instant = weatherAt(all, moment) ?? weatherAt(hours.hourly, moment);
  const place = circuit();
  const window = all.filter((hour) => Math.abs(hour.time - moment) <= 6 * HOUR_MS);
  return [
    instant ? weatherSections(instant, all, moment, { race: true }) : el('p', { class: 'wx-note', text: t('wx_history_loading') }),
    section(t('wx_radar_race'), bars(window, 'precipitation', 5, place.zone, moment, ' mm')),
    el('p', { class: 'wx-note', text: hours.source ? t(`wx_source_${hours.source}`) : '', data: { window: index } }),
    nowLine(),
  ];
}

function render() {
  const panel = byId('wxPanel');
  if (!state.open || !panel) return;
  const race = recorded();
  const base = race ? sessionEpochBase(raceState.snapshot()) : null;
  const moment = race ? raceMoment(base, sessionNow(raceState.snapshot())) : null;
  if (race && base !== null) historyOf(base);
  // Redrawn when something it shows changed: at a replay's speed the moment moves every
  // frame, the figures by the minute.
  const key = [state.version, circuitId(), race, moment === null ? null : Math.floor(moment / 60_000), currentLanguage()].join('|');
  if (key === state.rendered) return;
  state.rendered = key;
  const badge = byId('wxBadge');
  badge.className = `wx-badge ${race ? 'wx-badge-race' : 'wx-badge-live'}`;
  setText(badge, t(race ? 'wx_race' : 'wx_live'));
  setText(byId('wxWhen'), race && moment !== null ? clock(moment, circuit().zone, true) : '');
  byId('wxCircuit').value = circuitId();
  const heading = byId('wxHeading');
  if (document.activeElement !== heading) heading.value = String(headingOf(circuitId()));
  fill(byId('wxBody'), race ? raceBody(moment) : liveBody());
}

// The panel's fixed part, made once: its title, badge, circuit and heading fields.
function build(panel) {
  fill(panel,
    el('div', { class: 'wx-head' },
      el('h3', { class: 'wx-title', attrs: { id: 'wxTitle' }, text: t('wx_title') }),
      el('span', { class: 'wx-badge', attrs: { id: 'wxBadge' } }),
      el('span', { class: 'wx-when', attrs: { id: 'wxWhen' } })),
    el('div', { class: 'wx-controls' },
      el('label', {}, el('span', { attrs: { id: 'wxCircuitLbl' }, text: t('wx_circuit') }),
        el('select', { attrs: { id: 'wxCircuit', 'data-change': 'setWeatherCircuit:["$elval"]' } },
          WEATHER_CIRCUIT_IDS.map((id) => el('option', { value: id, text: WEATHER_CIRCUITS[id].label })))),
      el('label', { attrs: { title: t('wx_heading_title') } }, el('span', { attrs: { id: 'wxHeadingLbl' }, text: t('wx_heading') }),
        el('input', { attrs: { id: 'wxHeading', type: 'text', inputmode: 'numeric', maxlength: 6, autocomplete: 'off', 'data-change': 'setWeatherHeading:["$elval"]' } }))),
    el('div', { class: 'wx-error', attrs: { id: 'wxStatus', role: 'status' } }),
    el('div', { class: 'wx-body', attrs: { id: 'wxBody' } }));
}

// A playback moves the race state every frame: the station follows it at most four
// times a second.
const FOLLOW_MS = 250;
let followTimer = null;
let followedAt = 0;
function follow() {
  if (followTimer !== null || !state.open) return;
  const wait = followedAt + FOLLOW_MS - Date.now();
  const run = () => {
    followTimer = null;
    followedAt = Date.now();
    render();
  };
  if (wait <= 0) run();
  else followTimer = setTimeout(run, wait);
}

function setOpen(open) {
  state.open = open;
  byId('wxPanel').classList.toggle('open', open);
  byId('wxHandle').setAttribute('aria-expanded', String(open));
  if (!open) return;
  state.rendered = '';
  // Refreshed every ten minutes from the first unfolding on; on unfolding, when older.
  if (state.timer === null) state.timer = setInterval(() => refreshLive(), LIVE_REFRESH_MS);
  if (Date.now() - state.live.at >= LIVE_REFRESH_MS || state.live.circuit !== circuitId() || state.live.error) refreshLive();
  loadAttribution();
  render();
}

if (globalThis.document && isMainWindow() && MAKER_CONFIGURED) {
  registerHandlers({
    toggleWeather: () => setOpen(!state.open),
    setWeatherCircuit: (value) => {
      if (!weatherCircuit.set(String(value))) return;
      state.sessionCircuit = null;
      setText(byId('wxStatus'), '');
      refreshLive();
      changed();
    },
    setWeatherHeading: (value) => {
      const heading = readHeading(value);
      if (heading === null) {
        setText(byId('wxStatus'), t('wx_heading_bad'));
        byId('wxHeading').value = String(headingOf(circuitId()));
        return;
      }
      setText(byId('wxStatus'), '');
      weatherHeadings.set({ ...weatherHeadings.get(), [circuitId()]: heading });
      byId('wxHeading').value = String(heading);
      changed();
    },
    openWeatherLink: (index) => {
      const link = state.attribution?.links?.[Number(index)];
      if (!link) return undefined;
      return plugin('shell', 'open', { path: link.url })
        .catch((error) => reportProblem('weather', `Ouverture du lien : ${describeError(error)}`, { loud: true }));
    },
  });
  raceState.subscribe((view, feed, session) => {
    if (session !== state.session) {
      state.session = session;
      const before = circuitId();
      state.sessionCircuit = circuitOf(view.snapshot.race);
      if (state.open && circuitId() !== before) refreshLive();
      state.version += 1;
    }
    follow();
  });
  weatherHeadings.subscribe(() => changed());
  const label = () => {
    const handle = byId('wxHandle');
    setText(handle, t('wx_handle'));
    handle.title = t('wx_handle_title');
  };
  onLanguage(() => {
    if (!byId('wxTitle')) return;
    label();
    setText(byId('wxTitle'), t('wx_title'));
    setText(byId('wxCircuitLbl'), t('wx_circuit'));
    setText(byId('wxHeadingLbl'), t('wx_heading'));
    byId('wxHeading').parentElement.title = t('wx_heading_title');
    changed();
  });
  onReady(() => {
    const station = byId('wxStation');
    if (!station) return;
    build(byId('wxPanel'));
    label();
    station.hidden = false;
  });
}
