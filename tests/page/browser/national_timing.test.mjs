// The national series' live sources in Chromium: the fake bridge answers fetch_url with
// the classification pages of a generated session, one call at a time as the test
// gives them, and records the sessions saved and the live backup (kept in the
// origin's storage, so a reload is a restart of the program).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { makeNationalSession } from '../../../tools/race_fixtures/index.mjs';
import { classificationPage } from '../../../tools/race_fixtures/national_pages.mjs';
import { launchBrowser, openPage } from '../support/browser.mjs';
import { startDashboard } from '../support/dashboard.mjs';

const PRACTICE = makeNationalSession({ kind: 'practice', count: 6, minutes: 20, seed: 21 });
const QUALIFYING = makeNationalSession({ kind: 'qualifying', count: 5, minutes: 15, seed: 22 });
const HOST = 'live.fsbk.example';

let site;
let browser;
before(async () => {
  site = await startDashboard({ entry: path.resolve('tests/page/browser/fixtures/national_fixture.js'), deployment: { fsbkHost: HOST } });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// The commands the page may call here, answered as the program would; fetch_url and
// auto_save_snapshot wait in queues the test reads and answers.
function nationalBridge({ saveFailures }) {
  const base = window.__QV_NATIVE__.invoke;
  const state = { fetches: [], saves: [], saveFailures, invoked: [] };
  window.__national = state;
  const known = new Set(['fetch_url', 'auto_save_snapshot', 'load_live_backup', 'save_live_backup', 'startup_warnings', 'app_version',
    'load_replay_backup', 'load_stock', 'load_archive']);
  window.__QV_NATIVE__.invoke = (name, args = {}) => {
    state.invoked.push(name);
    if (!known.has(name)) return base(name, args);
    if (name === 'fetch_url') return new Promise((resolve, reject) => state.fetches.push({ url: args.url, resolve, reject }));
    if (name === 'auto_save_snapshot') {
      state.saves.push({ name: args.name, content: args.content });
      if (state.saveFailures > 0) {
        state.saveFailures -= 1;
        return Promise.reject('Disque plein');
      }
      return Promise.resolve(`/home/pilote/Documents/Qiro Vantor/sessions/${args.name}`);
    }
    if (name === 'load_live_backup') return Promise.resolve(localStorage.getItem('test.liveBackup') ?? '');
    if (name === 'save_live_backup') {
      localStorage.setItem('test.liveBackup', args.content);
      return Promise.resolve(true);
    }
    if (name === 'startup_warnings') return Promise.resolve([]);
    if (name === 'app_version') return Promise.resolve('4.1.0');
    return Promise.resolve('');
  };
}

async function openNational({ saveFailures = 0, keepBackup = false, workspace = null } = {}) {
  const opened = await openPage(browser, new URL('/fixture-blank', site.url).href);
  await opened.page.evaluate(({ keep, space }) => {
    const backup = localStorage.getItem('test.liveBackup');
    localStorage.clear();
    if (keep && backup) localStorage.setItem('test.liveBackup', backup);
    localStorage.setItem('qv.liveSource', JSON.stringify('fsbk'));
    if (space) localStorage.setItem('qv.workspace', JSON.stringify(space));
  }, { keep: keepBackup, space: workspace });
  await opened.page.close();
  const page = await openPage(browser, site.url, { script: [nationalBridge, { saveFailures }] });
  return page;
}

const state = (page) => page.evaluate(() => window.__fixture.state());
const national = (page) => page.evaluate(() => ({
  fetches: window.__national.fetches.map((call) => call.url), open: window.__national.fetches.filter((call) => !call.done).length,
  saves: window.__national.saves.map((save) => save.name), invoked: [...new Set(window.__national.invoked)],
}));

// Answers the fetch waiting (it waits for it first) with a page, or fails it.
async function answer(page, html, { fail = null } = {}) {
  await page.waitForFunction(() => window.__national.fetches.some((call) => !call.done));
  await page.evaluate(({ text, error }) => {
    const call = window.__national.fetches.find((item) => !item.done);
    call.done = true;
    if (error) call.reject(error);
    else call.resolve(text);
  }, { text: html, error: fail });
}

// Waits until the feed asks again, so the answer given has been taken in.
async function taken(page) {
  await page.waitForFunction(() => window.__national.fetches.some((call) => !call.done));
}

async function feedPages(page, session, times, options = {}) {
  for (const at of times) {
    await answer(page, classificationPage(session, at, options));
    await taken(page);
  }
}

test('Live with FSBK: laps appear, every bike is selected, the race workspace alone; Stop saves and a late answer adds nothing', async () => {
  // The dashboard was the workspace last used: a national source opens the race one,
  // under the welcome screen still.
  const opened = await openNational({ workspace: 'dash' });
  const { page } = opened;
  assert.equal(await page.evaluate(() => [document.body.classList.contains('space-dash'), document.body.classList.contains('wel-home')]).then(String), 'false,true');
  assert.equal(await page.locator('#spaceBtnDash').isHidden(), true);
  assert.equal(await page.locator('#spaceBtnStock').isHidden(), true);
  await page.click('#welGoBtn');
  await feedPages(page, PRACTICE, [300, 310, 320, 330, 420, 430]);
  const seen = await state(page);
  assert.equal(seen.feed, 'live');
  assert.equal(seen.source, 'fsbk');
  assert.equal(seen.race.session_type, 'practice');
  assert.ok(seen.passings >= 12);
  assert.deepEqual([...seen.selected].sort(), [...seen.bikes].sort());
  assert.equal(seen.bikes.length, 6);
  assert.equal(await page.locator('#liveSrcBadge').textContent(), 'FSBK');
  assert.ok(await page.locator('#liveBtn.on').count());
  const calls = await national(page);
  assert.ok(calls.fetches.every((url) => url === `https://${HOST}/chrono`));
  assert.equal(calls.open, 1, 'one fetch at a time');
  await opened.screenshot('national-practice');

  // A slow answer overtaken by Stop: the session is saved, the answer adds nothing.
  await page.click('#liveBtn');
  await page.waitForFunction(() => window.__national.saves.length === 1);
  const before = (await state(page)).passings;
  await answer(page, classificationPage(PRACTICE, 900));
  await page.waitForTimeout(400);
  assert.equal((await state(page)).passings, before);
  assert.equal((await national(page)).open, 0, 'nothing asked after Stop');
  assert.match((await national(page)).saves[0], /^FSBK_Superbike_Essais_\d{4}-\d\d-\d\d_\d\dh\d\d\.json$/);
  assert.equal(await page.locator('#liveBtn.on').count(), 0);
  assert.deepEqual(await opened.finish(), []);
});

test('an outage of two laps gives no PIT IN or OUT; a page between sessions saves nothing; the next session saves the last', async () => {
  const opened = await openNational();
  const { page } = opened;
  await page.click('#welGoBtn');
  await feedPages(page, PRACTICE, [300, 310, 320]);
  // Two laps go by unseen: failed fetches, then a page far later.
  await answer(page, '', { fail: 'error sending request for url (https://live.fsbk.example/chrono)' });
  await taken(page);
  await answer(page, '', { fail: 'HTTP 503' });
  await taken(page);
  await feedPages(page, PRACTICE, [540, 550]);
  const after = await state(page);
  for (const laps of Object.values(after.laps)) {
    const numbers = laps.map(([lap]) => lap).sort((a, b) => a - b);
    assert.deepEqual(numbers, numbers.map((_, i) => numbers[0] + i));
  }
  assert.ok(Object.values(after.laps).some((laps) => laps.some(([, t]) => t === null)), 'the laps not seen have no time');
  const tower = await page.locator('#towerBody').textContent();
  assert.doesNotMatch(tower, /PIT IN|PIT OUT/);

  // Between sessions the site shows no classification: a failed fetch, nothing saved.
  await answer(page, classificationPage(PRACTICE, 1300, { empty: true }));
  await taken(page);
  assert.deepEqual((await national(page)).saves, []);
  assert.equal((await state(page)).session, after.session);
  assert.ok(await page.locator('#liveHealth.health-bad').count());

  // The qualifying: the practice is saved, every bike of the new session is selected.
  await feedPages(page, QUALIFYING, [200, 210]);
  await page.waitForFunction(() => window.__national.saves.length === 1);
  const saved = await page.evaluate(() => JSON.parse(window.__national.saves[0].content));
  assert.equal(saved.race.name, 'Superbike — Essais');
  assert.equal(saved.source, 'fsbk');
  assert.ok(saved.cols.n.length >= after.passings);
  const qualifying = await state(page);
  assert.equal(qualifying.race.session_type, 'qualifying');
  assert.deepEqual([...qualifying.selected].sort(), [...qualifying.bikes].sort());
  assert.ok(await page.locator('#liveHealth.health-ok').count());
  assert.deepEqual(await opened.finish(), []);
});

test('a failed save keeps the ended session and tries again, telling the user once', async () => {
  const opened = await openNational({ saveFailures: 2 });
  const { page } = opened;
  await page.click('#welGoBtn');
  await feedPages(page, PRACTICE, [300, 310, 420]);
  await feedPages(page, QUALIFYING, [200, 210, 220, 230]);
  await page.waitForFunction(() => window.__national.saves.length >= 3);
  const saves = (await national(page)).saves;
  assert.equal(new Set(saves).size, 1, 'the same session each time');
  assert.equal(await page.locator('.toast', { hasText: 'Séance terminée non enregistrée' }).count(), 1);
  await page.locator('.toast', { hasText: 'Séance enregistrée' }).waitFor();
  await page.click('#liveBtn');
  assert.deepEqual(await opened.finish(), []);
});

test('closing the program saves the session followed; a file opened over another saves it first and ends the feed', async () => {
  const opened = await openNational();
  const { page } = opened;
  await page.click('#welGoBtn');
  await feedPages(page, PRACTICE, [300, 310, 420]);
  const flushed = await page.evaluate(async () => {
    await window._flushBeforeClose();
    return window.__national.saves.map((save) => save.name);
  });
  assert.equal(flushed.length, 1);
  assert.equal(await page.locator('#liveBtn.on').count(), 0);

  // Live again, a few more laps, then a file: the session is saved before it goes.
  await page.click('#liveBtn');
  await feedPages(page, PRACTICE, [430, 540]);
  const file = makeNationalSession({ kind: 'race', count: 4, minutes: 6, seed: 23, series: 'promosport' });
  await page.evaluate((value) => window.__fixture.loadSession(value), JSON.parse(JSON.stringify(file)));
  await page.waitForFunction(() => window.__national.saves.length === 2);
  const saved = await page.evaluate(() => JSON.parse(window.__national.saves[1].content));
  assert.equal(saved.race.name, 'Superbike — Essais');
  assert.equal((await state(page)).feed, 'file');
  await page.locator('#liveBtn:not(.on)').waitFor();
  assert.deepEqual(await opened.finish(), []);
});

test('a hostile rider name shows as text and runs nothing, nor does markup a compromised site adds', async () => {
  const opened = await openNational();
  const { page } = opened;
  const name = '<img src=x onerror="window.__pwned=1">DUPONT Éloïse';
  await page.click('#welGoBtn');
  const html = classificationPage(PRACTICE, 400, { riders: { [PRACTICE.bikes[0].number]: name } })
    .replace('</body>', '<script>window.__pwned = 2</script><img src="https://tracker.example/p.gif" onerror="window.__pwned = 3"></body>');
  await page.waitForFunction(() => window.__national.fetches.length === 1);
  const before = await page.evaluate(() => window.__national.invoked.length);
  await answer(page, html);
  await taken(page);
  await page.locator('#towerBody', { hasText: 'DUPONT' }).waitFor();
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.locator('img[src="x"], img[src*="tracker.example"]').count(), 0);
  assert.ok((await page.locator('#towerBody').textContent()).includes('<img src=x'));
  // What the page asked of the program once it had the page: the next page and the backup.
  const invoked = await page.evaluate((from) => [...new Set(window.__national.invoked.slice(from))], before);
  assert.deepEqual(invoked.filter((name) => !['fetch_url', 'load_live_backup', 'save_live_backup'].includes(name)), []);
  await page.click('#liveBtn');
  // The one trace of the site's own markup: our policy refusing its event attribute.
  const problems = await opened.finish();
  assert.ok(problems.every((problem) => /inline event handler|script-src-attr inline/.test(problem)), problems.join('\n'));
});

test('a restart during a session offers it on the welcome screen, and Live carries on with its laps', async () => {
  const first = await openNational();
  await first.page.click('#welGoBtn');
  await feedPages(first.page, PRACTICE, [300, 310, 420, 430]);
  const before = await state(first.page);
  await first.page.waitForFunction(() => JSON.parse(localStorage.getItem('test.liveBackup') ?? '{}').nationalSession);
  assert.deepEqual(await first.finish(), []);

  const second = await openNational({ keepBackup: true });
  const { page } = second;
  await page.locator('#welResumeBtn:not([hidden])').waitFor();
  assert.match(await page.locator('#welResumeMeta').textContent(), /FSBK · Superbike — Essais \(2026-04-12\)/);
  await page.click('#welResumeBtn');
  await feedPages(page, PRACTICE, [540]);
  const after = await state(page);
  for (const [number, laps] of Object.entries(before.laps)) {
    assert.deepEqual(after.laps[number].slice(0, laps.length), laps, `bike ${number} keeps its laps`);
  }
  assert.ok(after.passings > before.passings);
  await page.click('#liveBtn');
  assert.deepEqual(await second.finish(), []);
});

test('after a restart the championship session the settings follow is offered when the backup holds it, another is not', async () => {
  for (const [session, offered] of [['s-race', true], ['s-other', false]]) {
    const blank = await openPage(browser, new URL('/fixture-blank', site.url).href);
    await blank.page.evaluate((chosen) => {
      localStorage.clear();
      localStorage.setItem('qv.apiKey', JSON.stringify('test-key'));
      localStorage.setItem('qv.liveEvent', JSON.stringify('ewc-suzuka-2026'));
      localStorage.setItem('qv.liveSession', JSON.stringify(chosen));
      localStorage.setItem('test.liveBackup', JSON.stringify({
        format: 'qiro-vantor-live-backup', version: 1, session: { source: 'ewc', event: 'ewc-suzuka-2026', session: 's-race' },
        liveContext: { messages: [{ id: 'm1', t: 120, text: 'Moto #7 : pénalité' }], flags: [] },
      }));
    }, session);
    await blank.page.close();
    const opened = await openPage(browser, site.url, { script: [nationalBridge, { saveFailures: 0 }] });
    const { page } = opened;
    await page.waitForFunction(() => window.__national.invoked.includes('load_live_backup'));
    await page.waitForTimeout(300);
    assert.equal(await page.locator('#welResumeBtn').isVisible(), offered, session);
    if (offered) assert.equal(await page.locator('#welResumeMeta').textContent(), 'Direct EWC · ewc-suzuka-2026 / s-race');
    // The welcome screen asks the timing API for its event list, which the strict
    // stand-in policy of this page refuses: the one trace allowed.
    const problems = await opened.finish();
    assert.ok(problems.every((problem) => problem.includes('https://timing-api.ewc.example/v1/events')), problems.join('\n'));
  }
});
