// Replay mode in the real page: the demonstration with its banner and watermark, a real
// replay stopped with R and resumed after a reload, and a cancelled dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationText, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { formatClock } from '../../../frontend/src/logic/replay.js';
import { clockSeconds } from '../../../frontend/src/logic/track_flags.js';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard();
const RACE = makeRace({ hours: 1, count: 12, classes: { EWC: 8, SST: 4 } });
const fixture = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);

// Keeps what the page saves as its replay backup in the browser's storage, and answers
// the load with it, so a reload finds it as the program would.
function persistBackups() {
  const invoke = window.__QV_NATIVE__.invoke;
  window.__QV_NATIVE__.invoke = (name, args) => {
    if (name === 'save_replay_backup') {
      localStorage.setItem('test.backup', args.content);
      window.__qvFake.calls.push({ name, args: { position: JSON.parse(args.content).position } });
      return Promise.resolve(true);
    }
    if (name === 'load_replay_backup') return Promise.resolve(localStorage.getItem('test.backup') ?? '');
    return invoke(name, args);
  };
}

// The ⋯ menu's entry (the menu itself belongs to the navigation).
async function openReplayDialog(page) {
  await page.evaluate(() => document.getElementById('replayMenuBtn').click());
  await page.waitForSelector('#replayModal.open');
}

test('the demonstration plays from its start at x10 with its banner and watermark, and writes no backup', async () => {
  const opened = await openPage(suite.browser, suite.site.url, {
    freshStorage: true,
    answers: { load_demo_data: { value: demonstrationText() }, load_replay_backup: { value: '' }, save_replay_backup: { value: true } },
  });
  const { page } = opened;
  const clicked = Date.now();
  await page.click('#welDemoBtn');
  await page.waitForSelector('#demoBanner');
  const status = await fixture(page, 'replay');
  // At x10 the position may only have moved by ten times the wall time since the click.
  const allowed = 10 * (Date.now() - clicked) / 1000 + 1;
  assert.equal(status.feed, 'demo');
  assert.equal(status.speed, 10);
  assert.ok(status.position <= allowed, `from its start (${status.position} s of race time, at most ${allowed})`);
  const marks = await page.evaluate(() => {
    const banner = document.getElementById('demoBanner');
    const mark = document.getElementById('demoWatermark');
    const style = getComputedStyle(mark);
    return {
      banner: banner.textContent, mark: mark.textContent, opacity: style.opacity, pointer: style.pointerEvents,
      top: getComputedStyle(document.querySelector('.topbar')).top, pushed: getComputedStyle(document.documentElement).getPropertyValue('--topbanner-h'),
      button: document.getElementById('replayBtn').hidden ? null : document.getElementById('replayBtn').textContent,
      home: document.body.classList.contains('wel-home'),
    };
  });
  assert.match(marks.banner, /Démonstration/);
  assert.equal(marks.mark, 'Démo');
  assert.equal(marks.opacity, '0.55');
  assert.equal(marks.pointer, 'none');
  assert.equal(marks.pushed.trim(), '26px');
  assert.equal(marks.button, '■ Replay (on)');
  assert.equal(marks.home, false);
  await page.waitForFunction(() => window.__fixture.replay().position > 20);
  await opened.screenshot('replay-demonstration');
  await page.keyboard.press('r');
  assert.equal((await fixture(page, 'replay')).playing, false);
  await page.click('#homeBtn');
  assert.equal(await page.isHidden('#welResumeBtn'), true, 'the demonstration is never offered for resume');
  const calls = (await opened.calls()).map((call) => call.name);
  assert.ok(calls.includes('load_demo_data'));
  assert.ok(!calls.includes('save_replay_backup'), calls.join(', '));
  assert.deepEqual(await opened.finish(), []);
});

test('a replay stopped with R resumes after a reload at the same race time; "Annulé" changes nothing', async () => {
  const opened = await openPage(suite.browser, suite.site.url, {
    freshStorage: true,
    answers: { open_json_file: { error: 'Annulé' }, load_replay_backup: { value: '' } },
  });
  const { page } = opened;
  await page.addInitScript(persistBackups);
  await page.reload();

  // Nothing loaded: the list stands on a line that says so, not on "Choisir un
  // fichier…" itself, which a user could then not choose (choosing the option already
  // chosen fires nothing); "▶ Lancer" says to choose a session.
  const list = () => page.$eval('#rmFile', (select) => ({ value: select.value, options: [...select.options].map((option) => [option.value, option.textContent]) }));
  const nothing = { value: '', options: [['', '— aucune séance : choisis un fichier —'], ['__pick', '📂 Choisir un fichier…']] };
  await openReplayDialog(page);
  assert.deepEqual(await list(), nothing);
  await page.click('#replayModal [data-act="startReplay"]');
  assert.equal(await page.textContent('#rmStatus'), 'Choisis d’abord une séance à rejouer.');

  // A cancelled pick in the dialog: no toast, no problem, no session, and the list back
  // on its first line, so the file can be chosen again.
  await page.selectOption('#rmFile', '__pick');
  await page.waitForFunction(() => !/Lecture/.test(document.getElementById('rmStatus').textContent));
  assert.equal(await page.locator('#toastStack .toast').count(), 0);
  assert.equal(await fixture(page, 'feed'), null);
  assert.deepEqual(await list(), nothing);
  await opened.screenshot('replay-dialog');

  // The same dialog with the file answered this time (the fake bridge's answer changed).
  await page.evaluate((race) => {
    const invoke = window.__QV_NATIVE__.invoke;
    window.__QV_NATIVE__.invoke = (name, args) => (name === 'open_json_file' ? Promise.resolve(structuredClone(race)) : invoke(name, args));
  }, RACE);
  await page.selectOption('#rmFile', '__pick');
  await page.waitForFunction(() => /durée/.test(document.getElementById('rmStatus').textContent));
  assert.match(await page.textContent('#rmStatus'), /1 Heures Motos — Race · durée 01:04:/);
  await page.fill('#rmFrom', '1:75:00');
  await page.click('#replayModal [data-act="startReplay"]');
  assert.match(await page.textContent('#rmStatus'), /h:mm:ss/);
  await page.fill('#rmFrom', '0:30:00');
  await page.click('#rmSpeedBtns [data-speed="1"]');
  const clicked = Date.now();
  await page.click('#replayModal [data-act="startReplay"]');
  await page.waitForSelector('#replayModal', { state: 'hidden' });
  const started = await fixture(page, 'replay');
  assert.deepEqual([started.feed, started.speed, started.playing], ['replay', 1, true]);
  // The header runs on the file's own clock: its elapsed at the end less the last passing
  // ahead of race time, plus what the replay played at x1 since the click (a loaded machine
  // takes seconds to get here).
  const ahead = clockSeconds(RACE.race.elapsed) - Math.max(...RACE.cols.race.filter(Number.isFinite));
  const elapsed = clockSeconds((await fixture(page, 'race')).elapsed);
  const played = Math.ceil((Date.now() - clicked) / 1000);
  assert.ok(elapsed >= clockSeconds(formatClock(1800 + ahead)) && elapsed <= clockSeconds(formatClock(1800 + ahead)) + played,
    `elapsed ${formatClock(elapsed)} from ${formatClock(1800 + ahead)} within ${played} s`);
  await page.waitForFunction(() => window.__fixture.replay().position > 1800.5);
  await page.keyboard.press('r');
  const stopped = await fixture(page, 'replay');
  assert.equal(stopped.playing, false);
  assert.equal(await page.isHidden('#replayBtn'), true);
  await page.waitForFunction(() => window.__qvFake.calls.filter((c) => c.name === 'save_replay_backup').length >= 2);
  const saves = (await opened.calls()).filter((call) => call.name === 'save_replay_backup');
  assert.equal(saves[0].args.position, 1800, 'written when it starts');
  assert.equal(saves.at(-1).args.position, stopped.position, 'and when it stops, at the position kept');

  await page.reload();
  await page.waitForSelector('#welResumeBtn:not([hidden])');
  assert.match(await page.textContent('#welResumeMeta'), /Replay · 1 Heures Motos — Race · à 00:30:0\d sur 01:04:/);
  await page.click('#welResumeBtn');
  const resumed = await fixture(page, 'replay');
  assert.deepEqual([resumed.feed, resumed.speed, resumed.playing], ['replay', 1, true]);
  assert.ok(resumed.position >= stopped.position && resumed.position - stopped.position < 1, `${resumed.position} after ${stopped.position}`);
  assert.ok(Math.abs((await fixture(page, 'sessionTime')) - stopped.position) < 1);
  assert.deepEqual(await opened.finish(), []);
});

test('the close flush writes the replay position and resolves only once the save has answered', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true, answers: { load_replay_backup: { value: '' } } });
  const { page } = opened;
  await page.evaluate((race) => {
    window.__saves = [];
    window.__QV_NATIVE__.invoke = (name, args) => {
      if (name === 'open_json_file') return Promise.resolve(structuredClone(race));
      if (name === 'save_replay_backup') {
        return new Promise((resolve) => window.__saves.push({ position: JSON.parse(args.content).position, answer: () => resolve(true) }));
      }
      return Promise.reject(`Command ${name} not found`);
    };
  }, RACE);
  await openReplayDialog(page);
  await page.selectOption('#rmFile', '__pick');
  await page.waitForFunction(() => /durée/.test(document.getElementById('rmStatus').textContent));
  await page.click('#replayModal [data-act="startReplay"]');
  await page.evaluate(() => window.__saves.shift().answer());
  await page.waitForFunction(() => window.__fixture.replay().position > 10);
  const flushed = await page.evaluate(async () => {
    let settled = false;
    const flushing = window._flushBeforeClose().then(() => { settled = true; });
    await new Promise((resolve) => setTimeout(resolve, 50));
    const early = settled;
    const save = window.__saves.shift();
    save.answer();
    await flushing;
    return { early, position: save.position, now: window.__fixture.replay().position };
  });
  assert.equal(flushed.early, false, 'the flush waits for the save');
  assert.ok(flushed.position > 10 && flushed.position <= flushed.now);
  assert.deepEqual(await opened.finish(), []);
});
