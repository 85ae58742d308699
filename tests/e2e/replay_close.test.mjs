// Closing the real program during a replay saves the replay's position first: the main
// window's close waits for the page's flush, then the program ends. The session file
// comes through the native open dialog (scripted).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makeRace } from '../../tools/race_fixtures/index.mjs';
import { replayPickedFile } from './support/page.mjs';
import { processEnded, removeFolder, until } from './support/program.mjs';
import { startSession } from './support/webdriver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('closing the main window during a replay writes its position before the program ends', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-replay-close-'));
  const file = path.join(folder, 'course.json');
  fs.writeFileSync(file, JSON.stringify(makeRace({ hours: 1, count: 12, classes: { EWC: 8, SST: 4 } })));
  fs.writeFileSync(path.join(folder, 'answers.jsonl'), `${JSON.stringify([file])}\n`);
  const session = await startSession({ env: { QV_SCRIPTED_DIALOGS: folder } });
  const backupFile = path.join(session.home, '.config', 'Qiro Vantor', 'replay_backup.json');
  const backup = () => (fs.existsSync(backupFile) ? JSON.parse(fs.readFileSync(backupFile, 'utf8')) : null);
  try {
    await until(() => session.execute("return !!document.getElementById('rmFile') && document.readyState === 'complete'"), 'the page');
    // The replay dialog, a file picked through the native dialog, x60 from 0:10:00.
    await replayPickedFile(session, { speed: 60, from: '0:10:00' });
    const first = await until(backup, 'the backup written at the start');
    assert.equal(first.position, 600);
    assert.equal(first.playing, true);
    assert.equal(first.speed, 60);
    await sleep(2500);
    assert.equal(backup().position, 600, 'no position write in between');

    // The close button's way: the window is asked to close; the page saves, then it goes.
    await session.execute("window.__QV_NATIVE__.invoke('plugin:window|close', {}); return true;").catch(() => null);
    assert.equal(await processEnded(session.pid, 15000), true, 'the program ended');
    const last = backup();
    assert.ok(last.position >= 600 + 2.5 * 60 && last.position < 600 + 60 * 60, `saved at ${last.position}`);
    assert.equal(last.playing, true);
    assert.equal(last.session.race.event_name, '1 Heures Motos');
  } finally {
    await session.close();
    removeFolder(folder);
  }
});
