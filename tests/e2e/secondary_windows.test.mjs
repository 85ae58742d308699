// The real program's secondary windows, driven through WebDriver: a panel detached after a
// file is opened shows main's figures and follows its updates; a second "⧉" focuses the
// open window; an entry typed in a detached journal is written once, by main; a window
// main did not open is not heard, and posing as main changes nothing; the mirror hides
// what would start a source; closing main closes every window and the program ends.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makeRace } from '../../tools/race_fixtures/index.mjs';
import { processEnded, removeFolder, until } from './support/program.mjs';
import { invokeInPage, startSession } from './support/webdriver.mjs';
import { loadPickedFile } from './support/page.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let session;
let folder;
let mainHandle;
const exported = () => path.join(folder, 'journal.txt');

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-windows-'));
  const file = path.join(folder, 'course.json');
  fs.writeFileSync(file, JSON.stringify(makeRace({ hours: 1, count: 12, classes: { EWC: 8, SST: 4 } })));
  // The open dialog (several files), then the journal's save dialog.
  fs.writeFileSync(path.join(folder, 'answers.jsonl'), `${JSON.stringify([file])}\n${JSON.stringify([exported()])}\n`);
  session = await startSession({ env: { QV_SCRIPTED_DIALOGS: folder } });
  mainHandle = await session.currentWindow();
});
after(async () => {
  await session?.close().catch(() => {});
  removeFolder(folder);
});

const labels = async () => (await invokeInPage(session, 'plugin:window|get_all_windows', {})).value;

// Switches to the web view of `label` (each page says its own in its address).
async function switchTo(label) {
  return until(async () => {
    for (const handle of await session.windowHandles()) {
      await session.switchToWindow(handle);
      const search = await session.execute('return location.search').catch(() => '');
      const own = new URLSearchParams(search).get('window') ?? 'main';
      if (own === label && await session.execute('return document.readyState === "complete"')) return handle;
    }
    return null;
  }, `the window ${label}`);
}

const figures = () => session.execute(`return ['intBikeBadge', 'intLeaderVal', 'intAheadVal', 'intBehindVal']
  .map((id) => document.getElementById(id).textContent);`);

test('a panel detached after a file is opened shows what main shows, and a second ⧉ gives no error', async () => {
  await until(() => session.execute("return !!document.querySelector('.wel-station[data-act=\"openFileChooser\"]') && document.readyState === 'complete'"), 'the page');
  await loadPickedFile(session);
  await until(() => session.execute("return document.querySelectorAll('#towerBody tr').length >= 12;"), 'the standings');
  // The third bike of the standings as the reference.
  await session.execute("document.querySelectorAll('#towerBody tr')[2].click();");
  await session.execute("document.querySelector('[data-act=\"toggleIntFloat\"]').click();");
  await until(async () => (await figures())[0] !== '', 'the intervals in main');
  const inMain = await figures();
  assert.equal(await session.execute("return document.querySelector('#intFloat .det-btn').hidden"), false);
  await session.execute("document.querySelector('#intFloat .det-btn').click();");
  await until(async () => (await labels()).includes('w_intFloat'), 'the detached window');
  await switchTo('w_intFloat');
  await until(async () => JSON.stringify(await figures()) === JSON.stringify(inMain), 'the same figures in the detached window');
  assert.equal(await session.execute("return document.body.classList.contains('widget-mode') && getComputedStyle(document.body).zoom"), '1');
  assert.deepEqual(await invokeInPage(session, 'plugin:window|inner_size', {}), { value: { width: 230, height: 260 } });
  await session.screenshot('e2e-detached-intervals');
  await session.switchToWindow(mainHandle);
  // A second ⧉ (the panel opened again in main): the open window comes forward, no error, no second window.
  await session.execute("document.querySelector('[data-act=\"toggleIntFloat\"]').click(); document.querySelector('#intFloat .det-btn').click();");
  await sleep(800);
  assert.deepEqual(await labels(), ['main', 'w_intFloat']);
  assert.equal(await session.execute("return document.querySelectorAll('.toast-error').length"), 0);
  // An update in main reaches the window: another reference bike.
  await session.execute("document.querySelectorAll('#towerBody tr')[2].click(); document.querySelectorAll('#towerBody tr')[5].click();");
  await session.execute("document.querySelector('[data-act=\"toggleIntFloat\"]').click();");
  await until(async () => (await figures())[0] !== '' && (await figures())[0] !== inMain[0], 'the new reference in main');
  const updated = await figures();
  await switchTo('w_intFloat');
  await until(async () => JSON.stringify(await figures()) === JSON.stringify(updated), 'the update in the detached window');
  await session.switchToWindow(mainHandle);
});

test('an entry typed in the detached journal is written once, by main, and exported once', async () => {
  await session.execute("document.querySelector('[data-act=\"toggleJournalFloat\"]').click(); document.querySelector('#journalFloat .det-btn').click();");
  await until(async () => (await labels()).includes('w_journalFloat'), 'the detached journal');
  await switchTo('w_journalFloat');
  await until(() => session.execute("return !document.querySelector('#journalList .float-empty')?.textContent.includes('Aucune séance');"), 'the session in the journal');
  await session.execute(`
    document.querySelector('#journalFloat [data-act="jrNote"]').click();
    const input = document.getElementById('jrNoteInput');
    input.value = 'Pneus froids au virage 1';
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`);
  await until(() => session.execute("return document.querySelectorAll('#journalList .jr-entry').length === 1"), 'the entry back in the detached journal');
  await session.screenshot('e2e-detached-journal');
  await session.switchToWindow(mainHandle);
  await session.execute("document.querySelector('[data-act=\"toggleJournalFloat\"]').click();");
  await until(() => session.execute("return document.querySelectorAll('#journalList .jr-entry').length === 1"), 'the entry in main');
  await session.execute("document.querySelector('[data-act=\"exportJournal\"]').click();");
  const text = await until(() => fs.existsSync(exported()) && fs.readFileSync(exported(), 'utf8'), 'the exported journal');
  assert.equal(text.split('Pneus froids au virage 1').length - 1, 1, text);
});

test('a window main did not open is not heard, and one posing as main changes nothing', async () => {
  const forged = await invokeInPage(session, 'plugin:webview|create_webview_window',
    { options: { label: 'w_forger', url: 'ewc_dashboard.html?window=w_forger', width: 400, height: 300 } });
  assert.deepEqual(forged, { value: { label: 'w_forger' } });
  await switchTo('w_forger');
  await until(() => session.execute('return !!window.__QV_NATIVE__'), 'its page');
  await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const events = window.__QV_NATIVE__.event;
    events.emitTo('main', 'qv-window-request', { kind: 'log-add', entry: { icon: '💬', text: 'forged' } })
      .then(() => events.emitTo('w_journalFloat', 'qv-window-feed', { kind: 'full', seq: 1, document: null, selection: { bikes: [] } }))
      .then(() => done(true), () => done(false));`);
  await sleep(1000);
  await session.switchToWindow(mainHandle);
  assert.equal(await session.execute("return [...document.querySelectorAll('#journalList .jr-text')].map((node) => node.textContent).join('|')"),
    'Pneus froids au virage 1', 'the forged request was refused');
  await switchTo('w_journalFloat');
  assert.equal(await session.execute("return document.querySelectorAll('#journalList .jr-entry').length"), 1, 'the forged state was ignored');
  await session.switchToWindow(mainHandle);
});

test('the mirror hides what would start a source, and closing main closes every window and ends the program', async () => {
  await session.execute("document.getElementById('secondWindowBtn').click();");
  await until(async () => (await labels()).includes('w_mirror'), 'the mirror');
  await switchTo('w_mirror');
  await until(() => session.execute("return document.body.classList.contains('mirror-mode') && document.querySelectorAll('#towerBody tr').length >= 12"), 'the mirror fed');
  const shown = await session.execute(`return ['liveBtn', 'replayBtn', 'loadBtn', 'secondWindowBtn', 'mirrorBadge']
    .map((id) => { const node = document.getElementById(id); return !!node && getComputedStyle(node).display !== 'none'; });`);
  assert.deepEqual(shown, [false, false, false, false, true]);
  // L and R reach nothing in the mirror.
  await session.execute(`
    window.__asked = [];
    const invoke = window.__QV_NATIVE__.invoke;
    window.__QV_NATIVE__.invoke = (name, args) => { window.__asked.push(name); return invoke(name, args); };
    for (const key of ['l', 'r']) document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));`);
  await sleep(500);
  const asked = await session.execute('return window.__asked');
  assert.deepEqual(asked.filter((name) => /live|replay|snapshot|open_json|demo/.test(name)), []);
  assert.equal(await session.execute("return document.getElementById('replayModal').classList.contains('open')"), false);
  await session.screenshot('e2e-mirror');
  await session.switchToWindow(mainHandle);
  await session.execute("window.__QV_NATIVE__.invoke('plugin:window|close', {}); return true;").catch(() => null);
  assert.equal(await processEnded(session.pid, 20000), true, 'the program ended with its main window');
});
