// The page's alert and confirm are the desktop's message boxes: alert shows its text and
// returns at once, confirm answers a promise of true or false. Once with the dialogs
// scripted (QV_SCRIPTED_DIALOGS), once with the toolkit's real boxes under Xvfb.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { screenshot, waitForWindow } from './support/program.mjs';
import { startSession } from './support/webdriver.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const confirmInPage = (session, text) => session.executeAsync(`
  const [text, done] = arguments;
  const answer = window.confirm(text);
  answer.then((value) => done({ promise: answer instanceof Promise, value }), (error) => done({ error: String(error) }));`,
[text]);

test('alert and confirm go to the dialog service as the main window\'s message boxes', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-dialogs-'));
  fs.writeFileSync(path.join(folder, 'answers.jsonl'), 'true\ntrue\nfalse\n');
  const session = await startSession({ env: { QV_SCRIPTED_DIALOGS: folder } });
  try {
    assert.equal(await session.execute("return String(window.alert('Relais enregistré.'))"), 'undefined');
    assert.deepEqual(await confirmInPage(session, 'Arrêter le direct ?'), { promise: true, value: true });
    assert.deepEqual(await confirmInPage(session, 'Effacer la séance ?'), { promise: true, value: false });
    const requests = fs.readFileSync(path.join(folder, 'requests.jsonl'), 'utf8').trim().split('\n').map(JSON.parse);
    const box = (message, buttons) => ({ dialog: 'message', title: 'Qiro Vantor', message, kind: 'info', buttons,
      parent: 'main' });
    assert.deepEqual(requests, [box('Relais enregistré.', 'ok'), box('Arrêter le direct ?', 'ok_cancel'),
      box('Effacer la séance ?', 'ok_cancel')]);
  } finally {
    await session.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

// The message box is a second window titled like the main one.
async function messageBox(mainWindow) {
  const deadline = Date.now() + 15000;
  for (;;) {
    const box = (await visibleMainTitled()).find((id) => id !== mainWindow);
    if (box) return box;
    if (Date.now() > deadline) throw new Error('no message box appeared');
    await sleep(100);
  }
}

async function visibleMainTitled() {
  return run('xdotool', ['search', '--onlyvisible', '--name', '^Qiro Vantor$'])
    .then(({ stdout }) => stdout.trim().split('\n').filter(Boolean), () => []);
}

// Presses the key in the box and waits for the box to go.
async function closedBy(box, key) {
  await run('xdotool', ['windowfocus', '--sync', box, 'key', key]);
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    if (!(await visibleMainTitled()).includes(box)) return;
    await sleep(100);
  }
  throw new Error(`the message box ${box} stayed open`);
}

test('alert and confirm show the toolkit\'s message boxes for real', async () => {
  const session = await startSession();
  try {
    const mainWindow = await waitForWindow('Qiro Vantor');
    assert.equal(await session.execute("return String(window.alert('Relais enregistré.'))"), 'undefined',
      'alert returns while its box is still open');
    const alertBox = await messageBox(mainWindow);
    await screenshot(alertBox, 'e2e-alert-box');
    await closedBy(alertBox, 'Return');

    const answer = confirmInPage(session, 'Arrêter le direct ?');
    const confirmBox = await messageBox(mainWindow);
    await screenshot(confirmBox, 'e2e-confirm-box');
    await closedBy(confirmBox, 'Escape');
    assert.deepEqual(await answer, { promise: true, value: false });
  } finally {
    await session.close();
  }
});
