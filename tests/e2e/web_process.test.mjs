// The web view's process can die under the program (a fault in its renderer): the
// program loads the page again, which starts over as after a restart, offers to resume
// the replay it was playing, and tells the user once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makeRace } from '../../tools/race_fixtures/index.mjs';
import { replayPickedFile } from './support/page.mjs';
import { processTree, removeFolder, until } from './support/program.mjs';
import { startAttachedSession } from './support/webdriver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const reloadedText = "La page s'est arrêtée inopinément et a été rechargée : la dernière séance se reprend depuis "
  + "l'écran d'accueil (« Reprendre la dernière séance »).";

// The program's web processes (the sandbox may sit between them and the program).
function webProcesses(programPid) {
  return processTree(programPid).slice(1).filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
}

test('a web process killed during a replay brings the page back at the same session', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-web-process-'));
  const file = path.join(folder, 'course.json');
  fs.writeFileSync(file, JSON.stringify(makeRace({ hours: 1, count: 12, classes: { EWC: 8, SST: 4 } })));
  fs.writeFileSync(path.join(folder, 'answers.jsonl'), `${JSON.stringify([file])}\n`);
  const session = await startAttachedSession({ env: { QV_SCRIPTED_DIALOGS: folder } });
  const backupFile = path.join(session.home, '.config', 'Qiro Vantor', 'replay_backup.json');
  const backup = () => (fs.existsSync(backupFile) ? JSON.parse(fs.readFileSync(backupFile, 'utf8')) : null);
  // Marks the document, so a reloaded one tells itself apart.
  const marked = () => session.execute('return window.__beforeCrash === true').catch(() => null);
  try {
    await until(() => session.execute("return !!document.getElementById('rmFile') && document.readyState === 'complete'"), 'the page');
    await session.execute('window.__beforeCrash = true;');
    await replayPickedFile(session, { speed: 60, from: '0:10:00' });
    const saved = await until(backup, 'the backup written at the start');
    assert.equal(saved.position, 600);
    await sleep(1500);
    await session.screenshot('web-process-before');

    const killed = webProcesses(session.pid);
    assert.ok(killed.length >= 1, 'the program runs a web process');
    for (const pid of killed) process.kill(pid, 'SIGKILL');

    // WebKit ends the session with the page's process; the program goes on, and a new
    // session finds a new document there, at the welcome screen, offering the replay back.
    await until(() => session.execute('return 1').then(() => false, () => true), 'the session ended by WebKit');
    await session.reattach();
    await until(async () => (await marked()) === false
      && session.execute("return document.readyState === 'complete' && !!document.getElementById('welResumeBtn')"),
    'the page loaded again', 30000);
    await session.screenshot('web-process-reloaded');
    await until(() => session.execute("return document.getElementById('welResumeBtn').hidden === false"), 'the resume button');
    const meta = await session.execute("return document.getElementById('welResumeMeta').textContent");
    assert.match(meta, /^Replay · 1 Heures Motos — .+ · à 00:10:00 sur /, meta);

    // The user is told once, among the start-up notices.
    const toldTexts = () => session.execute(`return [...document.querySelectorAll('#toastStack .toast-msg')]
      .map((node) => node.textContent)`);
    await until(async () => (await toldTexts()).includes(reloadedText), 'the notice');
    await sleep(1000);
    assert.deepEqual((await toldTexts()).filter((text) => text === reloadedText), [reloadedText]);

    // Resuming plays the same session on from where it was saved.
    await session.execute("document.getElementById('welResumeBtn').click();");
    await until(() => session.execute("return document.getElementById('replayBtn').hidden === false"), 'the replay playing');
    const resumed = await until(() => {
      const now = backup();
      return now && now.position >= 600 && now.playing && now.identity.key === saved.identity.key ? now : null;
    }, 'the resumed replay saved');
    assert.equal(resumed.session.race.event_name, saved.session.race.event_name);
    assert.equal(await session.execute('return window.__beforeCrash === true'), false);
    await session.screenshot('web-process-resumed');
  } finally {
    await session.close();
    removeFolder(folder);
  }
});
