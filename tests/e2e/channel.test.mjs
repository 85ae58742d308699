// The real program, driven through WebDriver: the page talks to the native side over
// the real command channel.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { waitForPaint } from './support/page.mjs';
import { removeFolder } from './support/program.mjs';
import { invokeInPage, startSession } from './support/webdriver.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(async () => {
  await session?.close();
});

test('the main window shows our page with the channel in place', async () => {
  assert.deepEqual(await session.execute('return [location.href, typeof window.__QV_NATIVE__.invoke]'),
    ['qiro://localhost/ewc_dashboard.html', 'function']);
  await waitForPaint(session);
  await session.screenshot('e2e-channel-main-window');
});

test('the page receives the version over the real channel', async () => {
  assert.deepEqual(await invokeInPage(session, 'app_version', {}), { value: '4.1.0' });
  assert.deepEqual(await invokeInPage(session, 'app_version', { ignored: true }), { value: '4.1.0' });
});

test('names outside the command table get the channel\'s not-found error', async () => {
  for (const name of ['App_version', 'app_version ', 'load']) {
    assert.deepEqual(await invokeInPage(session, name, {}), { error: `Command ${name} not found` });
  }
  // A plugin command nothing grants is refused before any plugin is looked up.
  assert.deepEqual(await invokeInPage(session, 'plugin:absent|open', {}),
    { error: 'Command plugin:absent|open not allowed by ACL' });
});

test('the start-up warnings are handed out as an array', async () => {
  assert.deepEqual(await invokeInPage(session, 'startup_warnings'), { value: [] });
});

test('a call with a wrong key is never answered, and the channel goes on answering', async () => {
  const outcome = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const channel = window.webkit.messageHandlers.qvChannel;
    const forged = channel.postMessage({ key: 'f'.repeat(32), name: 'app_version', args: {} })
      .then((value) => ({ answered: value }), (error) => ({ rejected: String(error) }));
    const timeout = new Promise((resolve) => setTimeout(resolve, 1500, 'unanswered'));
    Promise.all([Promise.race([forged, timeout]), window.__QV_NATIVE__.invoke('app_version')]).then(done);`);
  assert.deepEqual(outcome, ['unanswered', '4.1.0']);
});

test('the page cannot replace the channel', async () => {
  assert.equal(await session.execute(`
    try { window.__QV_NATIVE__ = { invoke: () => 'fake' }; } catch (error) { /* strict mode */ }
    try { window.__QV_NATIVE__.invoke = () => 'fake'; } catch (error) { /* strict mode */ }
    return window.__QV_NATIVE__.invoke('app_version') instanceof Promise;`), true);
});

test('web storage persists between starts under the data folder of the identifier', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-home-'));
  try {
    const first = await startSession({ home });
    await first.execute("localStorage.setItem('qv-e2e', 'kept')");
    await first.close();
    const second = await startSession({ home });
    try {
      assert.equal(await second.execute("return localStorage.getItem('qv-e2e')"), 'kept');
    } finally {
      await second.close();
    }
    assert.ok(fs.existsSync(path.join(home, '.local/share/com.marlune.vantor')));
  } finally {
    removeFolder(home);
  }
});
