// Navigation in the real program: the ⋯ menu opens and every entry it offers does what
// it names; F puts the window itself in full screen, where the palette still takes an
// "f" typed into its field and Escape still closes it (the web view's own element full
// screen would keep both keys); the tutorial after the demonstration; the scouting
// workspace on files opened through the native dialog. Keys go through the X server
// (xdotool), as a user's do; a window manager (openbox) carries out the full screen.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { makeQualifying, makeRace } from '../../tools/race_fixtures/index.mjs';
import { removeFolder, screenSize, until, screenshotWhenPainted, waitForWindow, windowGeometry } from './support/program.mjs';
import { installRecorder, loadPickedFile, takeRecord, waitForPaint } from './support/page.mjs';
import { startSession } from './support/webdriver.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));


// The dialogs' answers, in the order the test asks: the capture's save dialog is
// cancelled, then the open dialog picks a race and its qualifying session.
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-navigation-'));
const race = makeRace({ seed: 3, hours: 2, count: 10, classes: { EWC: 5, SST: 5 }, wet: [[4200000, 5700000, 150]] });
const names = Object.fromEntries(race.bikes.map((bike) => [bike.number, bike.drivers]));
const files = [['course.json', race], ['qualif.json', makeQualifying({ seed: 1, count: 10, classes: { EWC: 5, SST: 5 }, drivers: names, event: race.race.event_name })]]
  .map(([name, value]) => {
    const file = path.join(folder, name);
    fs.writeFileSync(file, JSON.stringify(value));
    return file;
  });
fs.writeFileSync(path.join(folder, 'answers.jsonl'), `false\n${JSON.stringify(files)}\n`);

let session;
let windowManager;
let window;
before(async () => {
  windowManager = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await sleep(500);
  session = await startSession({ env: { QV_SCRIPTED_DIALOGS: folder } });
  await installRecorder(session);
  await waitForPaint(session);
  window = await waitForWindow('Qiro Vantor', 30, session.pid);
});
after(async () => {
  await session?.close();
  windowManager?.kill();
  removeFolder(folder);
});

const key = async (...keys) => {
  await run('xdotool', ['windowactivate', '--sync', window]).catch(() => {});
  await run('xdotool', ['key', '--clearmodifiers', ...keys]);
  await sleep(300);
};
const openMenu = () => session.execute(`
  document.getElementById('moreBtn').click();
  return document.getElementById('moreMenu').classList.contains('open');`);
const requests = () => {
  const file = path.join(folder, 'requests.jsonl');
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim().split('\n').map(JSON.parse) : [];
};

// Each entry the menu offers, and how the page shows that it did what it names.
// A window of the program opens under its label; it is closed again at once, so the
// entries after it find the main window in front.
const windowOpens = (label) => `
  window.__QV_NATIVE__.invoke('plugin:window|get_all_windows', {}).then((labels) => { window.__windows = labels; });
  if (!(window.__windows || []).includes('${label}')) return false;
  window.__windows = [];
  window.__QV_NATIVE__.invoke('plugin:window|destroy', { label: '${label}' });
  return true;`;
const ENTRIES = [
  ['loadBtn', `return window.__picked === true;`, `
    document.getElementById('fileInput').addEventListener('click', (event) => { event.preventDefault(); window.__picked = true; }, { capture: true, once: true });`],
  ['replayMenuBtn', `return document.getElementById('replayModal').classList.contains('open');`],
  ['archivesBtn', `return document.getElementById('archivesModal')?.classList.contains('open') === true;`],
  // No bike selected: the race report's entry shows inactive and opens nothing.
  ['reportBtn', `return document.getElementById('reportBtn').getAttribute('aria-disabled') === 'true' && !document.querySelector('.toast');`],
  ['myTeamBtn', `return document.getElementById('myTeamModal').classList.contains('open');`],
  ['glanceBtn', `return document.getElementById('glanceOverlay').classList.contains('open');`],
  ['tvDetachBtn', windowOpens('w_tv')],
  ['secondWindowBtn', windowOpens('w_mirror')],
  ['captureBtn', null],
  ['undercutBtn', `return document.getElementById('undercutModal').classList.contains('open');`],
  ['cmdPaletteBtn', `return document.getElementById('cmdPalette').classList.contains('open') && document.activeElement.id === 'cmdPaletteInput';`],
  // The manual opens in a documentation window of its own; the About box is a dialog.
  ['manualBtn', `window.__QV_NATIVE__.invoke('plugin:window|get_all_windows', {}).then((labels) => { window.__windows = labels; });
    return (window.__windows || []).some((label) => label.startsWith('w_doc'));`],
  ['aboutBtn', `return document.getElementById('aboutModal')?.classList.contains('open') === true;`],
  ['errReportBtn', `return document.getElementById('errModal').classList.contains('open') && /rapport de problème/.test(document.getElementById('errReportText').value);`],
];

test('"⋯" opens its menu, and each entry it offers does what it names', async () => {
  assert.equal(await openMenu(), true);
  const offered = await session.execute(`
    return [...document.querySelectorAll('#moreMenu .mm-item[id]')].filter((item) => item.checkVisibility()).map((item) => item.id);`);
  assert.deepEqual(offered, ENTRIES.map(([id]) => id));
  await screenshotWhenPainted(window, 'e2e-navigation-window');
  // The web view's own picture of its page (the X server's copy of an accelerated view
  // may lag behind).
  await session.screenshot('e2e-navigation-menu');
  for (const [id, check, prepare] of ENTRIES) {
    if (prepare) await session.execute(prepare);
    if (!(await session.execute("return document.getElementById('moreMenu').classList.contains('open');"))) await openMenu();
    await session.execute(`document.getElementById(arguments[0]).click();`, [id]);
    assert.equal(await session.execute("return document.getElementById('moreMenu').classList.contains('open');"), false, `${id} closes the menu`);
    if (check) await until(() => session.execute(check), id);
    else await until(() => requests().some((request) => request.kind === 'save' || /png/i.test(JSON.stringify(request))), 'the capture\'s save dialog');
    // Whatever opened, Escape closes it (one overlay at a time).
    await session.execute(`
      for (const overlay of document.querySelectorAll('.modal-overlay.open')) overlay.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
    await until(() => session.execute("return !document.querySelector('.modal-overlay.open, .glance.open');"), `${id}'s dialog closed`);
  }
  assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
});

test('F puts the window in full screen; the palette then takes an "f" and Escape closes it; F again leaves', async () => {
  const screen = await screenSize();
  await key('f');
  await until(() => session.execute("return document.getElementById('fsBtn').classList.contains('on');"), 'full screen');
  assert.deepEqual(await windowGeometry(window).then(({ width, height }) => ({ width, height })), screen);
  await key('ctrl+k');
  await until(() => session.execute("return document.activeElement?.id === 'cmdPaletteInput';"), 'the palette');
  await key('f');
  assert.equal(await session.execute("return document.getElementById('cmdPaletteInput').value;"), 'f');
  await session.screenshot('e2e-navigation-palette-fullscreen');
  await key('Escape');
  await until(() => session.execute("return !document.getElementById('cmdPalette').classList.contains('open');"), 'the palette closed');
  assert.equal(await session.execute("return document.getElementById('fsBtn').classList.contains('on');"), true, 'still full screen');
  await key('f');
  await until(() => session.execute("return !document.getElementById('fsBtn').classList.contains('on');"), 'full screen left');
  assert.ok((await windowGeometry(window)).width < screen.width);
  assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
});

test('the tutorial starts after the demonstration, in the real window', async () => {
  await session.execute("document.getElementById('welDemoBtn').click();");
  await until(() => session.execute("return document.getElementById('tutoBubble').classList.contains('tuto-on');"), 'the tutorial', 20000);
  assert.equal(await session.execute("return document.getElementById('tutoTag').textContent;"), 'Étape 1 / 8');
  await session.screenshot('e2e-navigation-tutorial');
  await key('Escape');
  await until(() => session.execute("return !document.getElementById('tutoBubble').classList.contains('tuto-on');"), 'the tutorial ended');
  // H goes home and ends the demonstration.
  await key('h');
  await until(() => session.execute("return document.body.classList.contains('wel-home') && !document.getElementById('demoBanner');"), 'home');
  assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
});

test('files opened through the native dialog feed the scouting workspace', async () => {
  await loadPickedFile(session);
  await key('h');
  await session.execute("document.querySelector('.wel-go[data-act*=\"scouting\"]').click();");
  await until(() => session.execute("return document.querySelectorAll('#scoutingWrap tbody tr').length > 10;"), 'the scouting table');
  await session.execute("document.querySelector('#scoutingWrap tbody tr').click();");
  await session.screenshot('e2e-navigation-scouting');
  // The report: a real click opens the print window (the program grants it to a click
  // of the main page), filled with the report; its print call is replaced here.
  await session.execute(`
    const open = window.open.bind(window);
    window.open = (...args) => {
      const target = open(...args);
      if (target) target.print = () => { window.__printed = target.document.body.textContent; target.close(); };
      return target;
    };
    [...document.querySelectorAll('#scoutingWrap button')].find((button) => button.textContent === '📄 Rapport').setAttribute('data-test', 'report');`);
  await session.click('#scoutingWrap button[data-test="report"]');
  await until(() => session.execute('return typeof window.__printed === "string";'), 'the printed report');
  assert.match(await session.execute('return window.__printed;'), /Rapport de recrutement pilotes/);
  assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
});
