// The real program follows a session of the timing API's stand-in. Its page comes from
// the program's own scheme under the shipped policy; the web view sends its traffic
// through the stand-in's proxy, which answers for the configured timing host alone, and
// accepts the stand-in's throwaway certificate for that host (test settings honoured
// only with automation). The key header makes every request cross-origin and
// preflighted, as it will be against the real API.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { makeRace } from '../../tools/race_fixtures/index.mjs';
import { startTimingServer, TEST_TIMING_KEY } from '../support/timing_server.mjs';
import { installRecorder, takeRecord, waitForPaint } from './support/page.mjs';
import { startSession } from './support/webdriver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const RACE = makeRace({ hours: 1, count: 8, seed: 3, classes: { EWC: 6, SST: 2 } });
const EVENTS = [{
  id: 'ewc-spa-2026', name: '24 Heures de Spa 2026', circuit: 'Spa', sessions: [{ id: 'spa-race', snapshot: RACE, durationMs: 3600000 }],
}];

let server;
let session;
before(async () => {
  server = await startTimingServer({ events: EVENTS, speed: 20, startRaceMs: 600000 });
  session = await startSession({ env: {
    QV_TEST_PROXY: server.proxy, QV_TEST_CERTIFICATE: server.certificate.certFile, QV_TEST_CERTIFICATE_HOST: server.host,
  } });
});
after(async () => {
  await session?.close();
  await server?.close();
});

async function until(what, check, ms = 20000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${ms} ms`);
    await sleep(100);
  }
}

test('the program downloads a session of the stand-in and polls it, preflighted, under its own policy', async () => {
  await waitForPaint(session);
  // As after a Save in the settings: a key, an event and a session stored.
  await session.execute(`
    localStorage.setItem('qv.apiKey', JSON.stringify(arguments[0]));
    localStorage.setItem('qv.liveEvent', JSON.stringify('ewc-spa-2026'));
    localStorage.setItem('qv.liveSession', JSON.stringify('spa-race'));
    window.__qvBeforeReload = true;
    setTimeout(() => location.reload(), 0);`, [TEST_TIMING_KEY]);
  await until('the page loaded again', () => session.execute(
    "return !window.__qvBeforeReload && document.readyState === 'complete';").catch(() => false));
  await waitForPaint(session);
  await installRecorder(session);
  await until('the stored session chosen', () => session.execute(`
    const go = document.getElementById('welGoBtn');
    return !document.getElementById('welLive').hidden && go && !go.disabled;`));
  await session.execute(`document.getElementById('welGoBtn').click();`);
  const live = await until('live', () => session.execute(`
    const health = document.getElementById('liveHealth');
    // The welcome screen and the header follow the race state a frame after it loaded.
    if (!document.getElementById('liveBtn').classList.contains('on') || !health.classList.contains('health-ok')
      || document.body.classList.contains('wel-home')) return null;
    return { home: document.body.classList.contains('wel-home'), health: document.getElementById('healthTxt').textContent,
      race: document.getElementById('raceName').textContent };`));
  assert.deepEqual(live, { home: false, health: 'OK', race: 'Race' });

  // A poll after the download: the cursor asks only for what is new.
  await until('a poll', () => server.timingRequests().some((request) => request.search.startsWith('?since=')), 12000);
  const file = await session.screenshot('e2e-live-timing');
  assert.ok(file);

  const preflights = server.requests.filter((request) => request.method === 'OPTIONS');
  assert.ok(preflights.length > 0, 'the key header is preflighted');
  const asked = server.requests.filter((request) => request.method === 'GET');
  assert.ok(asked.every((request) => request.origin === 'qiro://localhost'), JSON.stringify(asked.map((r) => r.origin)));
  assert.ok(asked.every((request) => request.key === TEST_TIMING_KEY && !request.search.includes(TEST_TIMING_KEY)));
  assert.deepEqual(server.refused, []);
  assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
});
