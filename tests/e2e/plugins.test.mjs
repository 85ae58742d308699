// The real program, driven through WebDriver: what the capability lets the page call, the
// secondary windows it opens, events between windows, and links handed to the desktop.
// The desktop's default handler for web, mail and telephone addresses is, in the test's
// own home, a small script that writes down what it was given.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { waitForWindow, removeFolder } from './support/program.mjs';
import { invokeInPage, startSession } from './support/webdriver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A home whose desktop sends http, https, mailto and tel addresses to a capturing script.
function homeWithCapturedHandler() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-home-'));
  const applications = path.join(home, '.local/share/applications');
  fs.mkdirSync(applications, { recursive: true });
  fs.mkdirSync(path.join(home, '.config'), { recursive: true });
  const script = path.join(home, 'capture.sh');
  fs.writeFileSync(script, '#!/bin/sh\nprintf \'%s\\n\' "$1" >> "$(dirname "$0")/opened.txt"\n', { mode: 0o755 });
  const schemes = ['http', 'https', 'mailto', 'tel'];
  fs.writeFileSync(path.join(applications, 'qv-capture.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Capture', `Exec=${script} %u`, 'NoDisplay=true',
    `MimeType=${schemes.map((scheme) => `x-scheme-handler/${scheme};`).join('')}`, ''].join('\n'));
  fs.writeFileSync(path.join(home, '.config/mimeapps.list'),
    `[Default Applications]\n${schemes.map((scheme) => `x-scheme-handler/${scheme}=qv-capture.desktop`).join('\n')}\n`);
  return { home, opened: () => (fs.existsSync(path.join(home, 'opened.txt'))
    ? fs.readFileSync(path.join(home, 'opened.txt'), 'utf8').split('\n').filter(Boolean) : []) };
}

async function until(check, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what}: nothing after ${timeoutMs / 1000} s`);
    await sleep(100);
  }
}

let session;
let capture;
let mainHandle;
before(async () => {
  capture = homeWithCapturedHandler();
  session = await startSession({ home: capture.home });
  mainHandle = await session.currentWindow();
});
after(async () => {
  await session?.close();
  removeFolder(capture.home);
});

const refusal = (name) => ({ error: `Command ${name} not allowed by ACL` });

test('the capability answers the main window as granted, whatever plugins exist', async () => {
  const cases = [
    ['plugin:window|inner_size', {}, { value: { width: 1600, height: 960 } }],
    ['plugin:window|set_size', { size: { width: 10, height: 10 } }, refusal('plugin:window|set_size')],
    ['plugin:fs|read_text_file', { path: '/etc/hostname' }, refusal('plugin:fs|read_text_file')],
    ['plugin:shell|execute', { program: 'sh', args: ['-c', 'true'] }, refusal('plugin:shell|execute')],
    ['plugin:nowhere|open', {}, refusal('plugin:nowhere|open')],
    ['plugin:app|version', {}, { value: '4.1.0' }],
    ['plugin:webview|internal_toggle_devtools', {},
      { error: 'Les outils de développement ne sont pas disponibles dans cette version du programme.' }],
    ['app_version', {}, { value: '4.1.0' }],
  ];
  for (const [name, args, answer] of cases) assert.deepEqual(await invokeInPage(session, name, args), answer, name);
  assert.equal(typeof (await invokeInPage(session, 'plugin:tray|get_by_id', { id: 'main' })).value, 'number',
    'the tray icon exists though Xvfb has no tray to show it in');
});

test('the page opens a "w_" window of our own content, which is listed and granted like the main one', async () => {
  const created = await invokeInPage(session, 'plugin:webview|create_webview_window', {
    options: { label: 'w_panel', url: 'ewc_dashboard.html?panel=intFloat', title: 'Qiro Vantor — intervalles',
      width: 640, height: 400, decorations: true },
  });
  assert.deepEqual(created, { value: { label: 'w_panel' } });
  assert.deepEqual(await invokeInPage(session, 'plugin:window|get_all_windows', {}), { value: ['main', 'w_panel'] });
  await waitForWindow('Qiro Vantor — intervalles', 30, session.pid);
  assert.deepEqual(await invokeInPage(session, 'plugin:window|inner_size', { label: 'w_panel' }),
    { value: { width: 640, height: 400 } });

  const handle = await until(async () => (await session.windowHandles()).find((h) => h !== mainHandle), 'the new web view');
  await session.switchToWindow(handle);
  try {
    await until(() => session.execute('return document.readyState === "complete" && !!window.__QV_NATIVE__'), 'its page');
    assert.equal(await session.execute('return location.href'), 'qiro://localhost/ewc_dashboard.html?panel=intFloat');
    assert.deepEqual(await invokeInPage(session, 'plugin:window|title', {}), { value: 'Qiro Vantor — intervalles' });
    assert.deepEqual(await invokeInPage(session, 'plugin:window|set_size', {}), refusal('plugin:window|set_size'));
    await session.screenshot('e2e-secondary-window');
  } finally {
    await session.switchToWindow(mainHandle);
  }
});

test('a window description from the page may set nothing but label, address, geometry, title and decorations', async () => {
  const label = (name) => `Étiquette de fenêtre refusée « ${name} » : une fenêtre ouverte par la page porte une `
    + 'étiquette « w_ » suivie de lettres, de chiffres, « _ » ou « - ».';
  const setting = (key) => `Réglage de fenêtre refusé « ${key} » : une fenêtre ouverte par la page ne règle que son `
    + 'étiquette, son adresse, sa géométrie, son titre et ses décorations.';
  const cases = [
    [{ label: 'w_web', url: 'https://example.com/' },
      "Adresse refusée : une fenêtre de l'application n'affiche que son propre contenu (https://example.com/)"],
    [{ label: 'w_file', url: 'file:///etc/passwd' },
      "Adresse refusée : une fenêtre de l'application n'affiche que son propre contenu (file:///etc/passwd)"],
    [{ label: 'x', url: 'ewc_dashboard.html' }, label('x')],
    [{ label: 'W_x', url: 'ewc_dashboard.html' }, label('W_x')],
    [{ label: 'w_', url: 'ewc_dashboard.html' }, label('w_')],
    [{ label: 'w_a b', url: 'ewc_dashboard.html' }, label('w_a b')],
    [{ label: 'w_ua', userAgent: 'Other/1.0' }, setting('userAgent')],
    [{ label: 'w_data', dataDirectory: '/tmp/elsewhere' }, setting('dataDirectory')],
    [{ label: 'w_proxy', 'proxy-url': 'http://127.0.0.1:9/' }, setting('proxyUrl')],
    [{ label: 'w_args', additionalBrowserArgs: '--disable-web-security' }, setting('additionalBrowserArgs')],
    [{ label: 'w_tools', devtools: true }, setting('devtools')],
    [{ label: 'w_private', incognito: true }, setting('incognito')],
    [{ label: 'w_colour', colour: 'red' }, /^unknown field `colour`, expected one of `label`, /],
  ];
  for (const [options, answer] of cases) {
    const outcome = await invokeInPage(session, 'plugin:webview|create_webview_window', { options });
    if (answer instanceof RegExp) assert.match(outcome.error, answer);
    else assert.deepEqual(outcome, { error: answer }, JSON.stringify(options));
  }
  // Asking again for an open label brings that window forward: no error, no second window.
  assert.deepEqual(await invokeInPage(session, 'plugin:webview|create_webview_window',
    { options: { label: 'w_panel', url: 'ewc_dashboard.html' } }), { value: { label: 'w_panel', existing: true } });
  assert.deepEqual(await invokeInPage(session, 'plugin:window|set_focus', { label: 'w_panel' }), { value: null });
  assert.deepEqual(await invokeInPage(session, 'plugin:window|get_all_windows', {}), { value: ['main', 'w_panel'] });
});

test('an event one window emits reaches the other, which learns the true sender from the native side', async () => {
  await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__heard = [];
    window.__QV_NATIVE__.event.listen('panel-ready', (message) => window.__heard.push(message)).then(() => done(true));`);
  const handle = (await session.windowHandles()).find((h) => h !== mainHandle);
  await session.switchToWindow(handle);
  try {
    assert.deepEqual(await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const events = window.__QV_NATIVE__.event;
      events.emit('panel-ready', { from: 'main', bike: 7 })
        .then(() => events.emitTo('main', 'panel-ready', { bike: 8 }))
        .then(() => events.emitTo('w_nowhere', 'panel-ready', {}))
        .then((value) => done({ value }), (error) => done({ error: String(error) }));`),
    { error: 'Fenêtre « w_nowhere » introuvable.' });
  } finally {
    await session.switchToWindow(mainHandle);
  }
  const heard = await until(async () => {
    const list = await session.execute('return window.__heard');
    return list.length >= 2 && list;
  }, 'the events in the main window');
  const sender = { window: 'w_panel', origin: 'qiro://localhost' };
  assert.deepEqual(heard, [
    { event: 'panel-ready', payload: { from: 'main', bike: 7 }, source: sender },
    { event: 'panel-ready', payload: { bike: 8 }, source: sender },
  ]);
});

test('links that ask for a new window go to the desktop\'s default handler and the page stays', async () => {
  await session.execute(`
    for (const [href, target] of [['mailto:pit@example.com', '_blank'], ['https://example.com/results', '_blank'],
                                  ['ftp://example.com/file', '_blank']]) {
      const link = document.createElement('a');
      link.href = href;
      link.target = target;
      const inner = document.createElement('span');
      link.append(inner);
      document.body.append(link);
      inner.click();
      link.remove();
    }`);
  const opened = await until(() => capture.opened().length >= 2 && capture.opened(), 'the default handler');
  assert.deepEqual(opened, ['mailto:pit@example.com', 'https://example.com/results']);
  assert.equal(await session.execute('return location.href'), 'qiro://localhost/ewc_dashboard.html');
  assert.deepEqual(await invokeInPage(session, 'plugin:shell|open', { path: 'https://example.com/a', with: 'firefox' }),
    { error: 'Ouverture refusée : le programme ne lance aucune application nommée par la page.' });
  assert.deepEqual(await invokeInPage(session, 'plugin:shell|open', { path: 'file:///etc/passwd' }),
    { error: "Ouverture refusée : seules les adresses http://, https://, mailto: et tel: s'ouvrent (file:///etc/passwd)." });
  await sleep(300);
  assert.deepEqual(capture.opened(), opened, 'nothing else was opened');
});
