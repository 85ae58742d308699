// The weather station in the application page against the maker's stand-in, reached
// under the build's host name over TLS: folded at start in every workspace, live
// figures once unfolded, the race moment of a replay with its history asked once per
// window, an undated session, an unreachable relay, and texts from the relay as text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationSession, demonstrationText, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { openPage } from '../support/browser.mjs';
import { useMakerSite } from '../support/maker_site.mjs';

const NATIVE = {
  startup_warnings: { value: [] }, app_version: { value: '4.1.0' }, 'plugin:shell|open': { value: null },
  load_demo_data: { value: demonstrationText() }, load_replay_backup: { value: '' }, save_replay_backup: { value: true },
};
const DEMO = demonstrationSession();

const suite = useMakerSite();

const weatherRequests = (kind) => suite.server.requests.filter((request) => request.url.startsWith(`/weather/v1/${kind}`));
const values = (page, scope = '#wxBody') => page.$$eval(`${scope} .wx-item`, (items) => Object.fromEntries(items.map((item) => [
  item.querySelector('.wx-lbl').textContent, item.querySelector('.wx-val').textContent])));

test('folded at start in every workspace; unfolded it shows the live weather of the stand-in', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { answers: NATIVE, freshStorage: true });
  const { page } = opened;
  await page.setViewportSize({ width: 1600, height: 960 });
  const asked = suite.server.requests.length;
  for (const space of ['course', 'dash', 'stock']) {
    await page.evaluate((name) => window.__fixture.switchSpace(name), space);
    const seen = await page.evaluate(() => {
      const handle = document.getElementById('wxHandle').getBoundingClientRect();
      return {
        handle: document.getElementById('wxHandle').checkVisibility(), text: document.getElementById('wxHandle').textContent,
        right: Math.round(innerWidth - handle.right), bottom: Math.round(innerHeight - handle.bottom),
        panel: document.getElementById('wxPanel').checkVisibility({ visibilityProperty: true }),
      };
    });
    assert.deepEqual(seen, { handle: true, text: '🌦 Météo', right: 12, bottom: 12, panel: false }, space);
  }
  assert.equal(suite.server.requests.length, asked, 'nothing asked while folded');

  await page.click('#wxHandle');
  await page.waitForSelector('#wxPanel.open .wx-main');
  assert.equal(await page.textContent('#wxBadge'), 'en direct');
  assert.equal(await page.getAttribute('#wxBadge', 'class'), 'wx-badge wx-badge-live');
  const main = await values(page, '#wxBody .wx-main');
  assert.equal(main.Air, '22,5 °C');
  assert.equal(main.Piste, '34,0 °C');
  const shown = await values(page);
  assert.equal(shown.Humidité, '55 %');
  assert.equal(shown['Point de rosée'], '12,8 °C');
  assert.equal(shown['Lever / coucher'], '06:41 / 20:12');
  // Wind from 250° on Spa's straight run at 30°: 140° off the heading, so it pushes.
  assert.match(shown['Ligne droite'], /^vent arrière \d+ km\/h$/);
  assert.match(await page.textContent('#wxBody .wx-rain'), /Pluie 3 h : 10 %/);
  assert.equal(await page.locator('#wxBody .wx-hourly tr').count(), 12);
  assert.equal(await page.locator('#wxBody .badge-beta').count(), 2);
  const spa = weatherRequests('current').at(-1).url;
  assert.match(spa, /lat=50\.4372&lon=5\.9714/);
  // The radar's tiles come from the maker's origin and load; its attribution is a link
  // that the system's browser opens.
  await page.waitForFunction(() => [...document.querySelectorAll('.wx-radar img')].every((img) => img.complete && img.naturalWidth === 1));
  const sources = await page.$$eval('.wx-radar img', (imgs) => imgs.map((img) => img.src));
  assert.equal(sources.length, 9);
  for (const source of sources) assert.match(source, /^https:\/\/vantor\.marlune\.example\/weather\/v1\/radar\/7\/\d+\/\d+\.png$/);
  await page.locator('.wx-link', { hasText: 'OpenStreetMap' }).click();
  await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'plugin:shell|open'));
  const open = (await opened.calls()).find((call) => call.name === 'plugin:shell|open');
  assert.deepEqual(open.args, { path: 'https://www.openstreetmap.org/copyright' });
  assert.equal(await page.locator('#wxPanel [contenteditable]').count(), 0);

  // A heading typed in: the straight's wind is signed from it and the heading is kept.
  await page.fill('#wxHeading', '250');
  await page.dispatchEvent('#wxHeading', 'change');
  await page.waitForFunction(() => /vent de face/.test(document.getElementById('wxBody').textContent));
  assert.deepEqual(await page.evaluate(() => window.__fixture.setting('weatherHeadings')), { spa: 250 });
  await page.fill('#wxHeading', 'nord');
  await page.dispatchEvent('#wxHeading', 'change');
  assert.match(await page.textContent('#wxStatus'), /Cap refusé/);
  assert.equal(await page.inputValue('#wxHeading'), '250');
  await opened.screenshot('weather-live');

  await page.click('#wxHandle');
  await page.waitForFunction(() => !document.getElementById('wxPanel').checkVisibility({ visibilityProperty: true }));
  assert.equal(await page.getAttribute('#wxHandle', 'aria-expanded'), 'false');
  assert.deepEqual(await opened.finish(), []);
});

test('a replay shows the weather of its race moment, one history request per window, and the weather now beside it', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { answers: NATIVE, freshStorage: true });
  const { page } = opened;
  await page.setViewportSize({ width: 1600, height: 960 });
  await page.click('#wxHandle');
  await page.waitForSelector('#wxPanel.open .wx-main');
  const before = weatherRequests('history').length;
  // The demonstration replayed at x3600 from its start: eight hours in eight seconds.
  const started = await page.evaluate((document) => window.__fixture.playDemo(document, { from: 0, speed: 3600 }), DEMO);
  assert.equal(started?.error, undefined);
  await page.waitForFunction(() => document.getElementById('wxBadge').textContent === 'course');
  assert.equal(await page.getAttribute('#wxBadge', 'class'), 'wx-badge wx-badge-race');
  // The session names Suzuka: its race started at 11:30 local time on 3 August 2025.
  assert.equal(await page.inputValue('#wxCircuit'), 'suzuka');
  assert.match(await page.textContent('#wxWhen'), /3 août 2025/);
  // Drawn once the window's answer is in; the weather now comes beside it.
  await page.waitForFunction(() => /Pluie tombée : \d+,\d mm/.test(document.getElementById('wxBody').textContent)
    && /archive historique/.test(document.getElementById('wxBody').textContent)
    && /Maintenant au circuit\d/.test(document.getElementById('wxBody').textContent));
  await opened.screenshot('weather-replay');
  await page.waitForFunction(() => window.__fixture.replay()?.ended === true, null, { timeout: 30_000 });
  // The last passing, eight hours after the start.
  await page.waitForFunction(() => /19:29/.test(document.getElementById('wxWhen').textContent));
  const asked = weatherRequests('history').slice(before);
  assert.equal(asked.length, 1, asked.map((request) => request.url).join('\n'));
  assert.match(asked[0].url, /lat=34\.8431&lon=136\.5407&at=2025-08-03T08%3A00%3A00\.000Z$/);
  // Played again from the fourth hour: the same session's window is held already.
  await page.evaluate((document) => window.__fixture.playDemo(document, { from: 4 * 3600, speed: 1 }), DEMO);
  await page.waitForFunction(() => /15:3\d/.test(document.getElementById('wxWhen').textContent));
  assert.equal(weatherRequests('history').length - before, 1, 'nothing asked again');
  assert.deepEqual(await opened.finish(), []);
});

test('without a date the race moment is unknown; an unreachable relay says so in French', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { answers: NATIVE, freshStorage: true });
  const { page } = opened;
  const race = makeRace({ hours: 1, count: 6, classes: { EWC: 6 } });
  const undated = { ...race, bikes: race.bikes.map(({ lastEpochMs, ...bike }) => bike) };
  await page.evaluate((document) => window.__fixture.loadSession(document), undated);
  await page.route(`https://${suite.server.host}/weather/**`, (route) => route.abort());
  await page.click('#wxHandle');
  await page.waitForFunction(() => /Météo indisponible/.test(document.getElementById('wxBody').textContent));
  const text = await page.textContent('#wxBody');
  assert.match(text, /date de la course inconnue/);
  assert.match(text, /Météo indisponible : Serveur Marlune injoignable/);
  assert.equal(await page.textContent('#wxBadge'), 'course');
  assert.equal(await page.inputValue('#wxCircuit'), 'lemans');
  // A failed relay is a state of the station, not a fault of the page.
  const problems = opened.problems.filter((line) => !/ERR_FAILED|net::/.test(line));
  opened.problems.length = 0;
  opened.problems.push(...problems);
  assert.deepEqual(await opened.finish(), []);
});
