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
import { screenshot, waitForWindow, removeFolder } from './support/program.mjs';
import { startSession } from './support/webdriver.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Asks and returns at once; the answer is kept in the page, so no request of the driver
// stays open while the box is shown.
const startConfirm = (session, text) => session.execute(`
  const answer = window.confirm(arguments[0]);
  window.__confirmed = null;
  answer.then((value) => { window.__confirmed = { promise: answer instanceof Promise, value }; },
    (error) => { window.__confirmed = { error: String(error) }; });`, [text]);

async function confirmed(session) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const answer = await session.execute('return window.__confirmed');
    if (answer) return answer;
    if (Date.now() > deadline) throw new Error('confirm never answered');
    await sleep(50);
  }
}

const confirmInPage = async (session, text) => {
  await startConfirm(session, text);
  return confirmed(session);
};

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
    removeFolder(folder);
  }
});

// The program's visible windows titled like its main one; other tests' programs may
// show theirs on the same display.
async function visibleMainTitled(pid) {
  return run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '^Qiro Vantor$'])
    .then(({ stdout }) => stdout.trim().split('\n').filter(Boolean), () => []);
}

// The message box: the program's window of the dialog type (the main window's native
// window may be replaced under load, so "the other window" is not enough).
async function isDialog(windowId) {
  return run('xprop', ['-id', windowId, '_NET_WM_WINDOW_TYPE'])
    .then(({ stdout }) => stdout.includes('_NET_WM_WINDOW_TYPE_DIALOG'), () => false);
}

async function messageBox(pid) {
  const deadline = Date.now() + 15000;
  for (;;) {
    for (const id of await visibleMainTitled(pid)) {
      if (await isDialog(id)) return id;
    }
    if (Date.now() > deadline) throw new Error('no message box appeared');
    await sleep(100);
  }
}

// Presses the key in the box and waits for the box to go. Another test's window may take
// the focus between the focusing and the key, so the pair is tried again until it works.
async function closedBy(pid, box, key) {
  for (let attempt = 0; attempt < 10; attempt += 1) {
    await run('xdotool', ['windowfocus', '--sync', box, 'key', key]).catch(() => {});
    const deadline = Date.now() + 1000;
    while (Date.now() < deadline) {
      if (!(await visibleMainTitled(pid)).includes(box)) return;
      await sleep(100);
    }
  }
  throw new Error(`the message box ${box} stayed open`);
}

test('alert and confirm show the toolkit\'s message boxes for real', async () => {
  const session = await startSession();
  try {
    const { pid } = session;
    await waitForWindow('Qiro Vantor', 30, pid);
    assert.equal(await session.execute("return String(window.alert('Relais enregistré.'))"), 'undefined',
      'alert returns while its box is still open');
    const alertBox = await messageBox(pid);
    await screenshot(alertBox, 'e2e-alert-box');
    await closedBy(pid, alertBox, 'Return');

    await startConfirm(session, 'Arrêter le direct ?');
    const confirmBox = await messageBox(pid);
    await screenshot(confirmBox, 'e2e-confirm-box');
    await closedBy(pid, confirmBox, 'Escape');
    assert.deepEqual(await confirmed(session), { promise: true, value: false });
  } finally {
    await session.close();
  }
});
