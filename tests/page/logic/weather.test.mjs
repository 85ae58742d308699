// The weather station's model against the relay's stand-in and the race fixtures: the
// wind along the straight, the race moment a replay stands at, the twelve-hour windows
// asked once each (also at x3600), and hostile answers read without harm.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startMakerServer } from '../../support/maker_server.mjs';
import { demonstrationSession, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { createReplayCursor, prepareReplay } from '../../../frontend/src/logic/replay.js';
import {
  airDensity, createHistoryWindows, engineEffect, HOUR_MS, radarTiles, raceMoment, rainRisk, readAttribution, readCurrent,
  readForecast, readHeading, readHistory, RETRY_MS, sessionEpochBase, straightWind, trackTrend, WEATHER_CIRCUITS, weatherAt,
  weatherPaths, windowAnchor, windowIndex, windowMiddle, WINDOW_MS,
} from '../../../frontend/src/logic/weather.js';

console.warn = () => {};
const { makerRequest } = await import('../../../frontend/src/core/maker.js');

let server;
before(async () => {
  server = await startMakerServer();
});
after(() => server?.close());

const ask = (path) => makerRequest(path, { origin: server.origin });
const close = (actual, expected, label) => assert.ok(Math.abs(actual - expected) < 1e-6, `${label}: ${actual} ≠ ${expected}`);

test('the wind along the straight: from the heading is a headwind, the bearings wrap at north', () => {
  // [wind from, speed, heading, kind, along (+ head, − tail), across]
  const table = [
    [180, 20, 180, 'head', 20, 0],
    [0, 20, 180, 'tail', -20, 0],
    [90, 20, 180, 'cross', 0, 20],
    [270, 20, 180, 'cross', 0, 20],
    [90, 10, 90, 'head', 10, 0],
    [10, 20, 350, 'head', 20 * Math.cos(Math.PI / 9), 20 * Math.sin(Math.PI / 9)],
    [350, 20, 10, 'head', 20 * Math.cos(Math.PI / 9), 20 * Math.sin(Math.PI / 9)],
    [170, 20, 350, 'tail', -20, 0],
    [225, 20, 180, 'head', 20 * Math.SQRT1_2, 20 * Math.SQRT1_2],
    [45, 20, 180, 'tail', -20 * Math.SQRT1_2, 20 * Math.SQRT1_2],
  ];
  for (const [from, speed, heading, kind, along, across] of table) {
    const wind = straightWind(from, speed, heading);
    const label = `${from}° on ${heading}°`;
    assert.equal(wind.kind, kind, label);
    close(wind.along, along, `${label} along`);
    close(wind.across, across, `${label} across`);
    close(wind.topSpeed, (-2 / 3) * along, `${label} top speed`);
  }
  assert.equal(straightWind(null, 20, 180), null);
  // The heading as typed: whole degrees, 360 is north, anything else refused.
  assert.deepEqual(['90', '359.6', '360', '-10', ' 45 ', '12,4', '', 'abc', null].map(readHeading), [90, 0, 0, 350, 45, 12, null, null, null]);
});

test('the current weather and the forecast of the stand-in give every figure and the estimates', async () => {
  const spa = WEATHER_CIRCUITS.spa;
  const paths = weatherPaths(spa);
  const current = readCurrent(await ask(paths.current));
  const forecast = readForecast(await ask(paths.forecast));
  assert.ok(current.value && forecast.value, JSON.stringify([current.error, forecast.error]));
  const now = current.value;
  assert.deepEqual([now.airTemp, now.trackTemp, now.humidity, now.pressure, now.windDirection, now.rainProbability3h, now.isDay], [22.5, 34, 55, 1014, 250, 10, true]);
  assert.equal(forecast.value.hourly.length, 12);
  assert.equal(forecast.value.sunrise, '06:41');
  // Warm air is thinner than the standard: the engine loses; cold dense air gains.
  const density = airDensity(now.airTemp, now.pressure, now.humidity);
  assert.ok(density > 1.17 && density < 1.2, String(density));
  assert.ok(engineEffect(density) < 0);
  assert.ok(engineEffect(airDensity(-2, 1030, 80)) > 5);
  assert.ok(Math.abs(airDensity(15, 1013.25, 0) - 1.225) < 0.001);
  // The forecast's track rises by 2 °C an hour from its first hour.
  const trend = trackTrend(forecast.value.hourly, forecast.value.hourly[0].time);
  assert.equal(trend.trend, 'up');
  assert.equal(rainRisk(forecast.value.hourly, forecast.value.hourly[0].time), 77);
  // The radar's nine tiles around the circuit, from the relay's own paths.
  const { tiles } = radarTiles(spa.lat, spa.lon, 7);
  assert.equal(tiles.length, 9);
  assert.equal(tiles[4], '/weather/v1/radar/7/66/43.png');
  for (const tile of tiles) assert.match(tile, /^\/weather\/v1\/radar\/7\/\d+\/\d+\.png$/);
  const attribution = readAttribution(await ask(paths.attribution));
  assert.deepEqual(attribution.value.links, [{ label: 'OpenStreetMap', url: 'https://www.openstreetmap.org/copyright' }]);
});

test('the weather of an instant is drawn between the hours that frame it', async () => {
  const at = Date.parse('2025-08-03T05:30:00Z');
  const history = readHistory(await ask(weatherPaths(WEATHER_CIRCUITS.suzuka).history(Date.parse('2025-08-03T06:00:00Z'))));
  assert.equal(history.value.source, 'archive');
  assert.equal(history.value.hourly.length, 13);
  const hours = history.value.hourly;
  const instant = weatherAt(hours, at);
  const [before5, after6] = [hours.find((h) => h.time === at - HOUR_MS / 2), hours.find((h) => h.time === at + HOUR_MS / 2)];
  close(instant.airTemp, (before5.airTemp + after6.airTemp) / 2, 'air halfway');
  close(instant.trackTemp, (before5.trackTemp + after6.trackTemp) / 2, 'track halfway');
  assert.equal(instant.precipitation, after6.precipitation, 'the rain fallen in the hour that holds the instant');
  assert.equal(weatherAt(hours, hours[0].time).airTemp, hours[0].airTemp);
  assert.equal(weatherAt(hours, hours[0].time - 3 * HOUR_MS), null);
});

test('the history is asked once per twelve-hour window, at its middle: a 24-hour race at x3600 asks three', async () => {
  const base = Date.parse('2026-06-13T14:00:00Z') + 17_000;
  const anchor = windowAnchor(base);
  assert.equal(anchor, Date.parse('2026-06-13T14:00:00Z'));
  assert.deepEqual([0, 11.99, 12, 23.99, 24].map((h) => windowIndex(anchor, base + h * HOUR_MS)), [0, 0, 1, 1, 2]);
  assert.equal(windowMiddle(anchor, 1), anchor + 18 * HOUR_MS);

  const place = WEATHER_CIRCUITS.lemans;
  const asked = [];
  let changes = 0;
  const windows = createHistoryWindows({
    anchor,
    fetchWindow: (at) => {
      asked.push(at);
      return ask(weatherPaths(place).history(at)).then(readHistory);
    },
    onChange: () => { changes += 1; },
  });
  // A playback at x3600 drawn at 60 frames a second: one race hour per second, so
  // 60 moments per race hour over the 24 hours and the flag.
  const before = server.requests.length;
  for (let frame = 0; frame <= 24 * 60; frame += 1) windows.need(raceMoment(base, frame * 60));
  assert.equal(windows.requests(), 3);
  while (changes < 3) await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(server.requests.length - before, 3);
  assert.deepEqual(asked, [0, 1, 2].map((k) => windowMiddle(anchor, k)));
  assert.equal(changes, 3);
  // Every moment of the race finds its weather in its own window.
  for (let minute = 0; minute <= 24 * 60; minute += 7) {
    const moment = raceMoment(base, minute * 60);
    const hours = windows.need(moment);
    assert.ok(hours && weatherAt(hours.hourly, moment), `minute ${minute}`);
  }
  for (let frame = 0; frame <= 24 * 60; frame += 1) windows.need(raceMoment(base, frame * 60));
  assert.equal(windows.requests(), 3, 'a second pass asks nothing');
  assert.equal(server.requests.length - before, 3);
});

test('a failed window is asked again only after a pause', async () => {
  let clock = 0;
  let fail = true;
  const windows = createHistoryWindows({
    anchor: 0, now: () => clock,
    fetchWindow: () => (fail ? Promise.reject(new Error('Serveur Marlune injoignable')) : Promise.resolve({ value: { hourly: [] } })),
  });
  windows.need(HOUR_MS);
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(windows.status(HOUR_MS).state, 'failed');
  assert.equal(windows.status(HOUR_MS).error.message, 'Serveur Marlune injoignable');
  for (let i = 0; i < 100; i += 1) windows.need(HOUR_MS + i * 1000);
  assert.equal(windows.requests(), 1);
  clock = RETRY_MS;
  fail = false;
  windows.need(HOUR_MS);
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(windows.requests(), 2);
  assert.deepEqual(windows.need(HOUR_MS), { hourly: [] });
  assert.equal(windows.need(WINDOW_MS * 5), null);
});

test('hostile answers: out-of-range figures show as none, long or broken arrays are refused, no prototype is reached', async () => {
  const real = await ask(weatherPaths(WEATHER_CIRCUITS.spa).forecast);
  const hour = real.hourly[0];
  const polluted = JSON.parse(`{"time": "${hour.time}", "airTemp": 1e9, "trackTemp": "35", "humidity": -4, "pressure": 1013,
    "windDirection": 400, "__proto__": {"polluted": true}, "constructor": {"prototype": {"polluted": true}}}`);
  const current = readCurrent(polluted).value;
  assert.deepEqual([current.airTemp, current.trackTemp, current.humidity, current.pressure, current.windDirection], [null, null, null, 1013, null]);
  assert.equal(Object.getPrototypeOf(current), Object.prototype);
  assert.equal(current.polluted, undefined);
  assert.equal({}.polluted, undefined);
  assert.ok(!Object.keys(current).includes('constructor'));

  const table = [
    ['no object', null], ['an array', [hour]], ['text', 'pluie'],
    ['hourly missing', { sunrise: '06:00' }], ['hourly not a list', { hourly: { 0: hour } }],
    ['hourly too long', { hourly: Array.from({ length: 49 }, () => hour) }],
  ];
  for (const [label, answer] of table) {
    assert.ok(readForecast(answer).error, label);
    assert.ok(readHistory(answer).error, label);
  }
  assert.ok(readCurrent({ airTemp: 20 }).error, 'a current weather without its time');
  const mixed = readForecast({ ...real, sunrise: '<b>6</b>', sunset: '25:00', hourly: [hour, { time: 'hier', airTemp: 20 }, { airTemp: 3 }, 'x', null, ...real.hourly.slice(1)] }).value;
  assert.equal(mixed.hourly.length, 12, 'hours without a time are left out, the others kept');
  assert.deepEqual([mixed.sunrise, mixed.sunset], [null, null]);
  const history = readHistory({ ...real, source: 'javascript:alert(1)' }).value;
  assert.equal(history.source, null);

  const links = readAttribution({ text: '<img src=x onerror=alert(1)>', links: [
    { label: 'OSM', url: 'https://www.openstreetmap.org/copyright' }, { label: 'code', url: 'javascript:alert(1)' },
    { label: 'plain', url: 'http://example.org/' }, { label: 'login', url: 'https://user:pass@example.org/' }, { label: 7, url: 'https://a.example/' },
    ...Array.from({ length: 20 }, (_, i) => ({ label: `n${i}`, url: `https://a.example/${i}` })),
  ] }).value;
  assert.equal(links.text, '<img src=x onerror=alert(1)>', 'kept as text, shown with textContent');
  assert.deepEqual(links.links.map((link) => link.label), ['OSM', 'n0', 'n1', 'n2']);
});

test('a replay stands at its start plus its playback position; without a date the moment is unknown', () => {
  const race = makeRace({ hours: 1, count: 6, classes: { EWC: 6 } });
  const base = sessionEpochBase(race);
  assert.equal(base, 1754188200000, 'the fixtures start their race at their start epoch');
  assert.equal(raceMoment(base, 1800), 1754188200000 + 1_800_000);
  assert.equal(raceMoment(base, null), null);
  // The demonstration, as the replay rebuilds its bikes, keeps the same start.
  const demo = demonstrationSession();
  const { replay } = prepareReplay(demo);
  const cursor = createReplayCursor(replay);
  const midway = cursor.seek(4 * 3600);
  assert.equal(sessionEpochBase(midway), sessionEpochBase(demo));
  const undated = { ...race, bikes: race.bikes.map(({ lastEpochMs, ...bike }) => bike) };
  assert.equal(sessionEpochBase(undated), null);
  assert.equal(raceMoment(sessionEpochBase(undated), 1800), null);
});
