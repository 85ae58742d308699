// The page's fonts, theme and language in the real program's web view, which draws
// text apart from Chromium: every weight loads from the program's own assets, and the
// chosen theme and language come back after a restart.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { makeRace } from '../../tools/race_fixtures/index.mjs';
import { screenshotWhenPainted, until, waitForWindow, removeFolder } from './support/program.mjs';
import { installRecorder, takeRecord, waitForPaint } from './support/page.mjs';
import { startSession } from './support/webdriver.mjs';

const run = promisify(execFile);
const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-home-'));
after(() => removeFolder(home));

const FACES = [
  ...[400, 500, 600, 700, 800].map((weight) => `Archivo ${weight} loaded`),
  ...[400, 500, 600].map((weight) => `IBM Plex Mono ${weight} loaded`),
  'Qiro Symbols 400 loaded',
];

const readLook = `
  return {
    root: document.documentElement.className,
    lang: document.documentElement.lang,
    section: document.querySelector('[data-i18n="wel_sec_race"]').textContent,
    background: getComputedStyle(document.body).backgroundColor,
  };`;

test('every weight loads in the real web view, and the chosen theme and language survive a restart', async () => {
  let session = await startSession({ home });
  try {
    await installRecorder(session);
    await waitForPaint(session);
    const faces = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const weights = [[400, 500, 600, 700, 800].map((w) => w + ' 16px Archivo'), [400, 500, 600].map((w) => w + ' 16px "IBM Plex Mono"')].flat();
      Promise.all([...weights.map((font) => document.fonts.load(font, 'éœ')), document.fonts.load('16px "Qiro Symbols"', '＋')])
        .then(() => done([...document.fonts].map((face) => face.family.replace(/"/g, '') + ' ' + face.weight + ' ' + face.status)));`);
    assert.deepEqual(faces, FACES);
    assert.deepEqual(await session.execute(readLook),
      { root: 'qiro', lang: 'fr', section: 'Suivre une course', background: 'rgb(12, 13, 15)' });
    // The progress strip takes its 3 px from the shell, which still ends at the window's edge.
    assert.deepEqual(await session.execute(`
      document.body.classList.remove('wel-home');
      document.getElementById('raceProgress').classList.add('on');
      const shell = document.querySelector('.shell').getBoundingClientRect();
      const strip = document.getElementById('raceProgress').getBoundingClientRect();
      const result = { strip: strip.height, shellTop: shell.top - strip.bottom, shellBottom: innerHeight - shell.bottom };
      document.getElementById('raceProgress').classList.remove('on');
      document.body.classList.add('wel-home');
      return result;`), { strip: 3, shellTop: 0, shellBottom: 0 });
    await session.execute(`document.getElementById('themeLightBtn').click(); document.getElementById('welLangEn').click();`);
    const look = await session.execute(readLook);
    assert.deepEqual(look, { root: 'qiro light', lang: 'en', section: 'Follow a race', background: 'rgb(241, 245, 250)' });
    // The comparison station carries "↔", which neither font family holds.
    await session.execute(`document.getElementById('welCompareCard').hidden = false;`);
    await waitForPaint(session);
    const window = () => waitForWindow('Qiro Vantor', 30, session.pid);
    await screenshotWhenPainted(window, 'e2e-look-welcome-light-en');
    assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
  } finally {
    await session.close();
  }

  session = await startSession({ home });
  try {
    await waitForPaint(session);
    assert.deepEqual(await session.execute(readLook),
      { root: 'qiro light', lang: 'en', section: 'Follow a race', background: 'rgb(241, 245, 250)' });
  } finally {
    await session.close();
  }
});

// ---- what a user sees, at the smallest and the usual window size ------------------

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const SIZES = [[1600, 960], [1200, 700]];
const LOOKS = [['dark', 'fr'], ['dark', 'en'], ['light', 'fr'], ['light', 'en']];

// What must hold in every state shown: the page fills the window exactly and nothing
// runs off its right edge (the engine's own zoom is where the two used to part), and
// the top bar's clock labels never run into each other.
const readFit = `
  const root = document.documentElement;
  const shown = [...document.querySelectorAll('.topbar .clock-lbl')].filter((label) => label.checkVisibility());
  const labels = shown.map((label) => label.getBoundingClientRect());
  const apart = shown.every((label) => label.scrollWidth <= label.clientWidth + 1)
    && labels.every((a, i) => labels.every((b, j) => i === j || a.right <= b.left + 0.5 || b.right <= a.left + 0.5));
  return { width: root.scrollWidth - innerWidth, height: root.scrollHeight - innerHeight, labels: apart ? 0 : 1 };`;

// One program, driven through every state a user meets: the open-file choice, a file
// shown, the demonstration, each at both sizes in both themes and languages, with the
// dialogs and the analysis views on top. Each picture is saved for a person to look at.
test('the real window at 1600 x 960 and 1200 x 700, both themes and languages, with a file and with the demonstration', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-look-'));
  const file = path.join(folder, 'suzuka-8h.json');
  fs.writeFileSync(file, JSON.stringify(makeRace({ hours: 8, count: 50 })));
  fs.writeFileSync(path.join(folder, 'answers.jsonl'), `${JSON.stringify([file])}\n`);
  const session = await startSession({ env: { QV_SCRIPTED_DIALOGS: folder } });
  const findWindow = () => waitForWindow('Qiro Vantor', 30, session.pid);
  const shot = async (name) => {
    await waitForPaint(session);
    await sleep(350); // the charts' own short animation
    return screenshotWhenPainted(findWindow, `e2e-look-${name}`);
  };
  const act = (script) => session.execute(script);
  const resize = async ([width, height]) => {
    await run('xdotool', ['windowsize', await findWindow(), String(width), String(height)]);
    await until(() => act('return [innerWidth, innerHeight]').then(([w, h]) => w === width && h === height),
      `the page at ${width} x ${height}`);
  };
  const setLook = ([theme, lang]) => act(`
    document.getElementById('${theme === 'light' ? 'themeLightBtn' : 'themeDarkBtn'}').click();
    document.getElementById('${lang === 'en' ? 'langEnBtn' : 'langFrBtn'}').click();`);
  // Opens a dialog by the element that opens it, takes its picture and closes it with
  // its handler's button (none: it stays open for the next step).
  const dialog = async (opener, id, closer, name) => {
    await act(`document.querySelector(${JSON.stringify(opener)}).click()`);
    await until(() => act(`return document.getElementById('${id}').classList.contains('open')`), `${id} open`);
    await shot(name);
    if (closer) await act(`document.querySelector('#${id} [data-act="${closer}"]').click()`);
  };
  // Every picture is taken before the checks fail, so a person sees them all.
  const misfits = [];
  const fits = async (name) => {
    const fit = await act(readFit);
    if (fit.width !== 0 || fit.height !== 0 || fit.labels !== 0) misfits.push({ name, ...fit });
  };
  // Every state at both sizes and in the four looks; every view's tab at the small
  // size in the looks `views` names.
  const sweep = async (state, views) => {
    for (const size of SIZES) {
      await resize(size);
      for (const look of LOOKS) {
        await setLook(look);
        const name = `${state}-${size.join('x')}-${look.join('-')}`;
        await act(`document.querySelector('#viewtabs .vtab').click()`);
        await fits(name);
        await shot(name);
        if (size[0] !== 1200 || !views.includes(look.join('-'))) continue;
        const tabs = await act(`return [...document.querySelectorAll('#viewtabs .vtab')].map((tab) => tab.dataset.v)`);
        for (const view of tabs.slice(1)) {
          await act(`document.querySelector('#viewtabs .vtab[data-v="${view}"]').click()`);
          await fits(`${name}-${view}`);
          await shot(`${name}-${view}`);
        }
      }
    }
  };
  try {
    await installRecorder(session);
    await waitForPaint(session);
    // The replay dialog with nothing loaded: its list stands on the line that says so.
    await dialog('#replayMenuBtn', 'replayModal', 'closeReplayModal', 'replay-nothing-loaded');
    // A file through the welcome screen's "Ouvrir un fichier", then shown as it stands.
    await dialog('[data-act="openFileChooser"]', 'openFileModal', null, 'open-file');
    await act(`document.querySelector('[data-act="fileChooserLoad"]').click()`);
    await until(() => act(`return document.querySelectorAll('#towerBody tr').length === 50`), 'the file shown', 30000);
    await act(`for (const row of [...document.querySelectorAll('#towerBody tr')].slice(0, 3)) row.click();`);
    await sweep('file', ['dark-fr', 'light-en']);
    for (const look of [LOOKS[0], LOOKS[3]]) {
      await setLook(look);
      await dialog('#settingsBtn', 'settingsModal', 'closeSettings', `file-settings-${look.join('-')}`);
      await dialog('#replayMenuBtn', 'replayModal', 'closeReplayModal', `file-replay-${look.join('-')}`);
    }

    // The demonstration, from the welcome screen, a minute of replay in.
    await act(`document.querySelector('.brandmark').click(); document.getElementById('welDemoBtn').click();`);
    await until(() => act(`return document.getElementById('demoBanner') !== null && document.querySelectorAll('#towerBody tr').length > 40`), 'the demonstration', 30000);
    await sleep(60000 / 10);
    await act(`for (const row of [...document.querySelectorAll('#towerBody tr')].slice(0, 3)) row.click();`);
    await sweep('demo', []);
    await dialog('#settingsBtn', 'settingsModal', 'closeSettings', 'demo-settings');
    assert.deepEqual(misfits, []);
    assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
  } finally {
    await session.close();
    removeFolder(folder);
  }
});
