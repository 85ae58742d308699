// The automatic alerts in the real page, over the demonstration replayed: toasts, the
// bell's badge, the notification centre, the dialog's history, the signal and the voice
// (the web view's speech synthesis and audio stood in for and counted); merged and
// silent at x3600; race-control messages with every kind off; the settings dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationSession } from '../../../tools/race_fixtures/index.mjs';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard();
const DEMO = demonstrationSession();
const fixture = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);
const MAX_TOASTS = 5;

// Speech and sound as the page meets them in the web view, counted: every utterance
// spoken, every tone started; and the most toasts the stack ever held.
function standIns() {
  const counts = { spoken: [], tones: 0, mostToasts: 0 };
  window.__signals = counts;
  Object.defineProperty(window, 'speechSynthesis', {
    configurable: true,
    value: {
      speak(utterance) {
        counts.spoken.push(utterance.text);
        setTimeout(() => utterance.onend?.(), 5);
      },
      cancel() {},
      getVoices: () => [],
    },
  });
  window.AudioContext = class {
    constructor() { this.state = 'running'; this.currentTime = 0; this.destination = {}; }
    resume() { return Promise.resolve(); }
    createGain() { return { gain: { setValueAtTime() {}, linearRampToValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect() {} }; }
    createOscillator() { return { frequency: {}, connect() {}, start() { counts.tones += 1; }, stop() {} }; }
  };
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver(() => {
      counts.mostToasts = Math.max(counts.mostToasts, document.getElementById('toastStack').childElementCount);
    }).observe(document.getElementById('toastStack'), { childList: true });
  });
}

async function openWithSettings(settings) {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true, script: [standIns] });
  await opened.page.evaluate((stored) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(`qv.${key}`, JSON.stringify(value));
  }, settings);
  await opened.page.reload();
  return opened;
}

const SIGNALS = { pit: true, rival: true, pace: true, paceThreshold: 8, pos: true, best: true, flag: true, sound: true, volume: 60, voice: true };

test('the demonstration at x10: toasts, the badge, the centre and the history tell the same alerts, spoken and signalled', async () => {
  const opened = await openWithSettings({ alerts: SIGNALS, myTeam: ['30'] });
  const { page } = opened;
  // Before any session: an empty history and an empty centre, no badge.
  assert.equal(await page.isHidden('#ntfBadge'), true);
  assert.deepEqual(await fixture(page, 'playDemo', DEMO, { from: 3300, speed: 10 }), { ok: true });
  await fixture(page, 'select', ['30', '21', '5']);
  // Bike 5 stops on lap 25, some 3,480 s into the race.
  await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast-rival').length > 0, null, { timeout: 30000 });
  await opened.screenshot('alerts-toasts');
  const seen = await page.evaluate(() => ({
    toasts: [...document.querySelectorAll('#toastStack .toast')].map((toast) => toast.querySelector('.toast-title').textContent),
    badge: document.getElementById('ntfBadge').textContent,
    spoken: window.__signals.spoken.slice(),
    tones: window.__signals.tones,
  }));
  assert.ok(seen.toasts.some((title) => title === 'Arrêt rival #5'), seen.toasts.join(' | '));
  assert.ok(Number(seen.badge) >= seen.toasts.length, `badge ${seen.badge}`);
  assert.ok(seen.spoken.some((text) => /^#5 .+ rentre aux stands/.test(text)), seen.spoken.join(' | '));
  assert.ok(seen.tones >= 1, 'the signal played');
  assert.ok(await page.evaluate(() => window.__signals.mostToasts) <= MAX_TOASTS);

  // Stopped, so that nothing more comes in while the lists are read.
  await page.click('#replayBtn');
  // The centre lists them (the bell is a capture-phase toggle) and reading clears the badge.
  await page.click('#alertBtn');
  await page.waitForSelector('#alertCenter.open');
  const listed = await page.$$eval('#alertCenterList .ntf-item-title', (titles) => titles.map((title) => title.textContent));
  assert.ok(listed.includes('Arrêt rival #5'), listed.join(' | '));
  assert.equal(await page.isHidden('#ntfBadge'), true);
  await opened.screenshot('alerts-centre');
  // The dialog's history holds the same alerts, newest first.
  await page.click('#alertCenter [data-act="alertCenterSettings"]');
  await page.waitForSelector('#alertModal.open');
  const history = await page.$$eval('#alertHist .al-hist-msg', (rows) => rows.map((row) => row.textContent));
  assert.ok(history.some((text) => /^#5 .+ rentre aux stands/.test(text)));
  assert.equal(history.length, listed.length);
  await opened.screenshot('alerts-dialog');
  assert.deepEqual(await opened.finish(), []);
});

test('at x3600 the toasts merge within the cap, nothing is spoken, and the history stays bounded', async () => {
  const opened = await openWithSettings({ alerts: SIGNALS, myTeam: ['30'] });
  const { page } = opened;
  await fixture(page, 'select', ['30', '21', '5', '73', '37']);
  assert.deepEqual(await fixture(page, 'playDemo', DEMO, { from: 0, speed: 3600 }), { ok: true });
  await page.waitForFunction(() => window.__fixture.replay()?.ended === true, null, { timeout: 60000 });
  const after = await page.evaluate(() => ({
    most: window.__signals.mostToasts,
    spoken: window.__signals.spoken.length,
    merged: [...document.querySelectorAll('#toastStack .toast-title')].map((title) => title.textContent),
  }));
  assert.ok(after.most >= 1 && after.most <= MAX_TOASTS, `at most ${MAX_TOASTS} toasts (${after.most})`);
  assert.deepEqual(await page.evaluate(() => window.__signals.spoken), []);
  assert.ok(after.merged.some((title) => /^\d+ alertes$/.test(title)), after.merged.join(' | '));
  await page.click('#alertBtn');
  const entries = await page.locator('#alertCenterList .ntf-item').count();
  assert.ok(entries > 20 && entries <= 200, `${entries} entries`);
  assert.deepEqual(await opened.finish(), []);
});

test('with every kind off nothing is raised, while race-control messages still reach the centre and the badge', async () => {
  const off = { ...SIGNALS, pit: false, rival: false, pace: false, pos: false, best: false, flag: false };
  const opened = await openWithSettings({ alerts: off, myTeam: ['30'] });
  const { page } = opened;
  const cut = DEMO.cols.race.findIndex((race) => race > 3600);
  const columns = (from, to) => Object.fromEntries(Object.entries(DEMO.cols).map(([key, column]) => [key, column.slice(from, to)]));
  await page.evaluate(({ document }) => window.__fixture.live.load(document), { document: { ...DEMO, race: { ...DEMO.race, flag: 'GREEN', remaining: '04:00:00' }, cols: columns(0, cut) } });
  await page.evaluate(() => window.__fixture.live.clock(3600));
  await fixture(page, 'select', ['30', '21']);
  await page.click('#alertBtn');
  assert.match(await page.textContent('#alertCenterList'), /^Les messages officiels de la direction de course/);
  assert.equal(await page.isHidden('#ntfBadge'), true);
  await page.click('#alertBtn');
  const messages = [{ id: 'rc1', t: 3650, text: 'Pénalité drive-through #12' }, { id: 'rc2', t: 3700, text: '<b>Safety car</b> déployée' }];
  const log = [{ t: 3660, icon: '🌧', text: 'Pluie au virage 2' }];
  await page.evaluate(({ batch }) => window.__fixture.live.apply(batch), { batch: { cols: columns(cut, cut + 400), race: { flag: 'SC' }, raceControl: messages, raceLog: log } });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
  assert.equal(await page.textContent('#ntfBadge'), '2', 'the two new messages');
  assert.equal(await page.locator('#toastStack .toast').count(), 0);
  assert.deepEqual(await page.evaluate(() => window.__signals.spoken), messages.map((message) => message.text), 'the voice reads race control');
  await page.click('#alertBtn');
  // Newest first by race time: the messages and the race log's entry between them.
  assert.deepEqual(await page.$$eval('#alertCenterList .ntf-msg', (rows) => rows.map((row) => row.textContent)),
    ['<b>Safety car</b> déployée', 'Pluie au virage 2', 'Pénalité drive-through #12']);
  assert.deepEqual(await page.$$eval('#alertCenterList .ntf-item-title', (rows) => rows.map((row) => row.textContent)),
    ['Direction de course', 'Journal de course', 'Direction de course']);
  assert.equal(await page.locator('#alertCenterList b').count(), 3, 'the titles only: the message stays text');
  assert.equal(await page.isHidden('#ntfBadge'), true);
  await opened.screenshot('alerts-race-control');
  await page.click('#alertCenter [data-act="alertCenterSettings"]');
  assert.equal(await page.textContent('#alertHist'), 'Aucune alerte');
  assert.deepEqual(await opened.finish(), []);
});

test('the settings dialog shows the stored settings, takes each change at once and keeps it after a reload', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true, script: [standIns] });
  const { page } = opened;
  await fixture(page, 'loadSession', DEMO);
  await page.click('#alertBtn');
  await page.click('#alertCenter [data-act="alertCenterSettings"]');
  await page.waitForSelector('#alertModal.open');
  assert.equal(await page.isHidden('#alertCenter'), true, 'the centre closes as the dialog opens');
  for (const [value, label] of [['3', '3%'], ['20', '20%'], ['12', '12%']]) {
    await page.$eval('#alPaceThr', (range, v) => { range.value = v; range.dispatchEvent(new Event('input', { bubbles: true })); }, value);
    assert.equal(await page.textContent('#alPaceThrVal'), label);
  }
  await page.click('#alertModal .alert-row:has(#alBest)');
  await page.click('#alertModal .alert-row:has(#alVoice)');
  assert.ok((await page.evaluate(() => window.__signals.spoken)).includes('Alertes vocales activées.'));
  await page.setViewportSize({ width: 1200, height: 700 });
  await opened.screenshot('alerts-settings-1200');
  await page.click('#alertModal [data-act="closeAlertSettings"]');
  await page.reload();
  assert.deepEqual(await fixture(page, 'setting', 'alerts'),
    { pit: true, rival: true, pace: true, paceThreshold: 12, pos: true, best: false, flag: true, sound: false, volume: 60, voice: true });
  await page.evaluate(() => document.getElementById('themeLightBtn').click());
  await page.evaluate(() => document.getElementById('welLangEn').click());
  await fixture(page, 'loadSession', DEMO);
  await page.click('#alertBtn');
  await page.click('#alertCenter [data-act="alertCenterSettings"]');
  assert.equal(await page.isChecked('#alBest'), false);
  assert.equal(await page.textContent('#alertHist'), 'No alert');
  await opened.screenshot('alerts-settings-light-en');
  assert.deepEqual(await opened.finish(), []);
});

test('a second window raises no alert, and a detached panel window shows no toast', async () => {
  const race = (page) => page.evaluate(async (demo) => {
    const cut = demo.cols.race.findIndex((time) => time > 3400);
    const columns = (from, to) => Object.fromEntries(Object.entries(demo.cols).map(([key, column]) => [key, column.slice(from, to)]));
    window.__fixture.live.load({ ...demo, race: { ...demo.race, flag: 'GREEN', remaining: '04:00:00' }, cols: columns(0, cut) });
    window.__fixture.select(['5', '21', '30']);
    window.__fixture.live.apply({ cols: columns(cut, cut + 200), race: { flag: 'SC' } });
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)));
    return { toasts: document.querySelectorAll('#toastStack .toast').length, badge: document.getElementById('ntfBadge').hidden ? '' : document.getElementById('ntfBadge').textContent };
  }, DEMO);
  const mirror = await openPage(suite.browser, `${suite.site.url}?window=w_mirror`, { freshStorage: true, script: [standIns] });
  assert.deepEqual(await race(mirror.page), { toasts: 0, badge: '' }, 'the main window tells it');
  assert.deepEqual(await mirror.page.evaluate(() => window.__signals.spoken), []);
  assert.deepEqual(await mirror.finish(), []);
  const panel = await openPage(suite.browser, suite.site.url, { freshStorage: true, script: [standIns] });
  await panel.page.evaluate(() => document.body.classList.add('widget-mode'));
  const told = await race(panel.page);
  assert.equal(told.toasts, 0);
  assert.ok(Number(told.badge) >= 1, 'the alerts are still counted');
  assert.deepEqual(await panel.finish(), []);
});
