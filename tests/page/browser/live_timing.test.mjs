// Live timing in Chromium against the timing API's stand-in, under the program's own
// content-security policy: the stand-in answers over TLS under the configured timing
// host, which the browser maps to 127.0.0.1 and whose throwaway certificate it trusts
// for this test only. The feed polls faster than in the program (fixture), the race
// runs 60 times faster than life.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { makeNationalSession, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { startTimingServer, TEST_TIMING_KEY } from '../../support/timing_server.mjs';
import { launchBrowser, openPage } from '../support/browser.mjs';
import { shippedPolicy, startDashboard } from '../support/dashboard.mjs';

const RACE = makeRace({ hours: 1, count: 12, seed: 8, classes: { EWC: 8, SST: 4 } });
const QUALIFYING = makeNationalSession({ kind: 'qualifying', count: 6, numbers: ['101', '102', '103', '137', '137T', '199'] });
const EVENTS = [{
  id: 'ewc-suzuka-2026', name: 'Suzuka 8 Hours 2026', circuit: 'Suzuka', sessions: [
    { id: 's-race', snapshot: RACE, durationMs: 3600000 },
    { id: 's-qual', name: 'Qualifications', type: 'qualifying', snapshot: QUALIFYING, durationMs: 1800000 },
  ],
}];

// What the program answers the page at start.
const NATIVE = { startup_warnings: { value: [] }, app_version: { value: '4.1.0' } };

let server;
let browser;
let site;
before(async () => {
  server = await startTimingServer({ events: EVENTS, speed: 60, startRaceMs: 300000 });
  browser = await launchBrowser({ args: [
    `--host-resolver-rules=MAP ${server.host} 127.0.0.1:${server.port}`,
    `--ignore-certificate-errors-spki-list=${server.certificate.spki}`,
  ] });
  site = await startDashboard({
    entry: path.resolve('tests/page/browser/fixtures/live_fixture.js'), policy: await shippedPolicy(),
    deployment: { timingApiHost: server.host },
  });
});
after(async () => {
  await browser?.close();
  await site?.close();
  await server?.close();
});

function resetFaults() {
  Object.assign(server.faults, { slowMs: 0, status: 0, drop: false, hang: false, keyStatus: 0, duplicates: false, answerFor: null });
}

// The page with a key, an event and a session stored, as after a Save in the settings.
async function openWithChoice({ key = TEST_TIMING_KEY, session = 's-race', query = '' } = {}) {
  resetFaults();
  // The storage is written from a page of the origin that runs nothing.
  const opened = await openPage(browser, new URL('/fixture-blank', site.url).href, { answers: NATIVE });
  await opened.page.evaluate(({ key: apiKey, session: chosen }) => {
    localStorage.clear();
    localStorage.setItem('qv.apiKey', JSON.stringify(apiKey));
    localStorage.setItem('qv.liveEvent', JSON.stringify('ewc-suzuka-2026'));
    localStorage.setItem('qv.liveSession', JSON.stringify(chosen));
  }, { key, session });
  server.setRaceTime(300000);
  await opened.page.goto(site.url + query);
  return opened;
}

// The browser's own console line for an answer the test made refuse the key.
const REFUSED = /^console: Failed to load resource: the server responded with a status of 40[13] /;

const text = (page, selector) => page.locator(selector).textContent();
const state = (page) => page.evaluate(() => window.__fixture.state());

async function goLive(page) {
  await page.locator('#welGoBtn:not([disabled])').waitFor();
  await page.click('#welGoBtn');
  await page.locator('#liveBtn.on').waitFor();
  await page.locator('#liveHealth.health-ok').waitFor();
}

test('a race followed live: lists, download, polls every few moments and clocks every second', async () => {
  const opened = await openWithChoice();
  const { page } = opened;
  // The stored event's sessions are fetched and the stored session chosen.
  await page.locator('#welLive:not([hidden])').waitFor();
  await page.locator('#welGoBtn:not([disabled])').waitFor();
  assert.equal(await text(page, '.wel-dd[data-for="welEvent"] .wel-dd-val'), 'Suzuka 8 Hours 2026');
  assert.equal(await text(page, '.wel-dd[data-for="welSession"] .wel-dd-val'), 'Race');
  await page.click('.wel-dd[data-for="welSession"] .wel-dd-btn');
  await page.locator('.wel-dd.open .wel-dd-opt.sel').waitFor();
  await opened.screenshot('live-welcome-lists');
  await page.keyboard.press('Escape');

  // The race-control message with markup stays in the stand-in's answers for six seconds
  // of this fast race: the race time starts again here, so the lists and the screenshot
  // above, however slow, do not take that margin from the first download.
  server.setRaceTime(300000);
  await goLive(page);
  assert.equal(await page.evaluate(() => document.body.classList.contains('wel-home')), false);
  assert.equal(await text(page, '#liveBtn'), '● Live');
  assert.equal(await text(page, '#healthTxt'), 'OK');
  assert.equal(await text(page, '#liveSrcBadge'), 'EWC');
  assert.equal(await text(page, '#raceName'), 'Race');
  const first = await state(page);
  assert.equal(first.source, 'api-live');
  assert.equal(first.feed, 'live');

  const clock = await text(page, '#elapsed');
  await page.waitForFunction((before) => document.getElementById('elapsed').textContent !== before, clock, { timeout: 2500 });
  // A few minutes of the race, poll after poll.
  await page.waitForFunction((count) => window.__fixture.state().passings > count + 20, first.passings, { timeout: 30000 });
  // The message with markup comes a minute into the race: wait for that moment rather than a pace of polls.
  await page.waitForFunction(() => window.__fixture.state().raceControl.some((message) => message.includes('<img src=x')), null, { timeout: 30000 });
  const later = await state(page);
  assert.ok(later.race.leaderLap > first.race.leaderLap);
  assert.ok(later.raceControl.some((message) => message.includes('<img src=x')), 'a message with markup stays a text');
  assert.equal(await page.evaluate(() => window.__qvInjected), undefined);
  await opened.screenshot('live-race');
  assert.ok(server.maxInFlight() <= 1, 'never two polls at once');
  assert.ok(server.requests.every((request) => !request.search.includes(TEST_TIMING_KEY)));
  assert.deepEqual(await opened.finish(), []);
});

test('OK, SLOW, ERR and back, with "Connexion rétablie" once; a request that never answers leaves polling on', async () => {
  const opened = await openWithChoice();
  const { page } = opened;
  await goLive(page);
  server.faults.slowMs = 1400;
  await page.locator('#liveHealth.health-warn').waitFor();
  assert.equal(await text(page, '#healthTxt'), 'SLOW');
  server.faults.slowMs = 0;
  server.faults.hang = true;
  await page.locator('#liveHealth.health-bad').waitFor({ timeout: 6000 });
  assert.equal(await text(page, '#healthTxt'), 'ERR');
  const asked = server.timingRequests().length;
  await opened.screenshot('live-health-err');
  const deadline = Date.now() + 8000;
  while (server.timingRequests().length < asked + 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.ok(server.timingRequests().length >= asked + 2, 'the polls go on after a time-out');
  server.faults.hang = false;
  await page.locator('#liveHealth.health-ok').waitFor({ timeout: 6000 });
  const restored = () => page.locator('#toastStack .toast-title', { hasText: 'Connexion rétablie' }).count();
  assert.equal(await restored(), 1);
  const polls = server.timingRequests().length;
  while (server.timingRequests().length < polls + 3) await new Promise((r) => setTimeout(r, 50));
  assert.equal(await restored(), 1, 'said once');
  assert.deepEqual(await opened.finish(), []);
});

test('another session chosen while the first one downloads leaves no record of the first', async () => {
  const opened = await openWithChoice();
  const { page } = opened;
  await page.locator('#welGoBtn:not([disabled])').waitFor();
  server.faults.slowMs = 2000;
  await page.click('#welGoBtn');
  // The welcome screen stays while the session downloads (the top bar's indicator under it).
  await page.locator('#liveHealth:not([hidden])').waitFor({ state: 'attached' });
  await page.click('.wel-dd[data-for="welSession"] .wel-dd-btn');
  await page.click('.wel-dd.open .wel-dd-opt:has-text("Qualifications")');
  server.faults.slowMs = 0;
  await page.click('#welGoBtn');
  await page.locator('#liveBtn.on').waitFor();
  // The first download's answer comes back meanwhile, 2 s late.
  await new Promise((resolve) => setTimeout(resolve, 2300));
  const after = await state(page);
  assert.equal(after.race.name, 'Qualifications');
  assert.equal(after.race.session_type, 'qualifying');
  assert.ok(after.numbers.length > 0 && after.numbers.every((number) => QUALIFYING.bikes.some((bike) => String(bike.number) === number)));
  assert.equal(await page.evaluate(() => localStorage.getItem('qv.liveSession')), '"s-qual"', 'the choice is remembered');
  assert.deepEqual(await opened.finish(), []);
});

test('a refused key is told as a key error, and a key that is not one line of text is refused', async () => {
  let opened = await openWithChoice({ key: 'not-the-right-key' });
  let { page } = opened;
  await page.locator('#welLiveStatus', { hasText: 'Clé API refusée par le chronométrage (401)' }).waitFor();
  assert.equal(await page.locator('#welLiveStatus').evaluate((line) => line.style.color), 'var(--danger)');
  assert.equal(await page.locator('#welGoBtn').isDisabled(), true);
  await page.click('.wel-station[data-act="openSettings"]');
  await page.locator('#apiStatus', { hasText: 'Évènements indisponibles : Clé API refusée' }).waitFor();
  // A password field drops line breaks itself; a tab pasted with the key stays.
  await page.fill('#settingsApiKey', 'abc\tdef');
  await page.click('#settingsSaveBtn');
  await page.locator('#toastStack .toast-title', { hasText: 'Clé API refusée : une seule ligne' }).waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem('qv.apiKey')), '"not-the-right-key"');
  await opened.screenshot('live-key-refused');
  assert.deepEqual((await opened.finish()).filter((problem) => !REFUSED.test(problem)), []);

  // A key the API stops accepting during the race: the feed stops and says why.
  opened = await openWithChoice();
  ({ page } = opened);
  await goLive(page);
  server.faults.keyStatus = 403;
  await page.locator('#toastStack .toast-title', { hasText: 'Clé API refusée' }).waitFor();
  await page.locator('#liveHealth[hidden]').waitFor({ state: 'attached' });
  assert.equal(await page.locator('#liveBtn.on').count(), 0);
  assert.deepEqual((await opened.finish()).filter((problem) => !REFUSED.test(problem)), []);
});

test('Stop and Start keep the race log; Home keeps the feed; a file stops it; a mirror never connects', async () => {
  const opened = await openWithChoice();
  const { page } = opened;
  await goLive(page);
  assert.deepEqual(await page.evaluate(() => window.__fixture.annotate({ raceLog: [{ t: 400, text: 'Pluie au virage 2' }] })), { ok: true });
  await page.click('#homeBtn');
  const polls = server.timingRequests().length;
  await page.waitForFunction(() => document.body.classList.contains('wel-home'));
  while (server.timingRequests().length < polls + 2) await new Promise((r) => setTimeout(r, 50));
  // Live again from the welcome screen: a full download of the same session.
  const session = (await state(page)).session;
  await page.click('#welGoBtn');
  await page.waitForFunction((before) => window.__fixture.state().session > before, session);
  await page.locator('#liveBtn.on').waitFor();
  assert.deepEqual((await state(page)).raceLog, [{ t: 400, text: 'Pluie au virage 2' }]);
  // Stop, then Start with the Live button.
  await page.click('#liveBtn');
  await page.locator('#liveHealth[hidden]').waitFor({ state: 'attached' });
  assert.equal(await page.locator('#liveBtn.on').count(), 0);
  const stopped = await state(page);
  assert.ok(stopped.passings > 0, 'what was received stays');
  await page.click('#liveBtn');
  await page.locator('#liveBtn.on').waitFor();
  assert.deepEqual((await state(page)).raceLog, [{ t: 400, text: 'Pluie au virage 2' }]);
  assert.ok((await state(page)).raceControl.length > 0);
  // Opening a file ends the feed.
  await page.evaluate(() => window.__fixture.loadSession({ race: { name: 'Fichier' }, bikes: [], cols: {} }));
  await page.locator('#liveHealth[hidden]').waitFor({ state: 'attached' });
  const before = server.timingRequests().length;
  await new Promise((resolve) => setTimeout(resolve, 1200));
  assert.equal(server.timingRequests().length, before);
  assert.deepEqual(await opened.finish(), []);

  const mirror = await openWithChoice({ query: '?window=w_mirror' });
  const asked = server.requests.length;
  await mirror.page.evaluate(() => {
    document.getElementById('welGoBtn').disabled = false;
    document.getElementById('welGoBtn').click();
    document.getElementById('liveBtn').click();
  });
  await new Promise((resolve) => setTimeout(resolve, 1200));
  assert.equal(server.requests.length, asked, 'a mirror window sends nothing to the timing API');
  assert.equal(await mirror.page.evaluate(() => window.__fixture.state().passings), 0);
  assert.deepEqual(await mirror.finish(), []);
});

test('a Save in the settings restarts the feed only when it chooses another session', async () => {
  const opened = await openWithChoice();
  const { page } = opened;
  await goLive(page);
  const downloads = () => server.timingRequests().filter((request) => request.search === '').length;
  const first = downloads();
  const openSettings = async () => {
    await page.click('#settingsBtn');
    await page.locator('#settingsSession option[value="s-qual"]').waitFor({ state: 'attached' });
  };
  await openSettings();
  await page.click('#settingsSaveBtn');
  const polls = server.timingRequests().length;
  while (server.timingRequests().length < polls + 2) await new Promise((r) => setTimeout(r, 50));
  assert.equal(downloads(), first, 'the same event and session: no restart');
  assert.equal((await state(page)).race.name, 'Race');

  await openSettings();
  await page.selectOption('#settingsSession', 's-qual');
  await page.click('#settingsSaveBtn');
  await page.waitForFunction(() => window.__fixture.state().race.name === 'Qualifications');
  await page.locator('#liveBtn.on').waitFor();
  assert.equal(downloads(), first + 1, 'one download of the new session, without a click on Live');
  assert.ok(server.timingRequests().at(-1).path.includes('/s-qual/'));
  assert.deepEqual(await opened.finish(), []);
});
