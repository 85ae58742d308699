// The page's fonts, theme and language in the real program's web view, which draws
// text apart from Chromium: every weight loads from the program's own assets, and the
// chosen theme and language come back after a restart.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { screenshotWhenPainted, waitForWindow, removeFolder } from './support/program.mjs';
import { installRecorder, takeRecord, waitForPaint } from './support/page.mjs';
import { startSession } from './support/webdriver.mjs';

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-home-'));
after(() => removeFolder(home));

const FACES = [
  ...[400, 500, 600, 700, 800].map((weight) => `Archivo ${weight} loaded`),
  ...[400, 500, 600].map((weight) => `IBM Plex Mono ${weight} loaded`),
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
      Promise.all(weights.map((font) => document.fonts.load(font, 'éœ')))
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
