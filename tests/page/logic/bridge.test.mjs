import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CANCELLED, COMMAND_TABLE, commands, isCancelled, isNativeAvailable, listen, NATIVE_MISSING, NativeError, plugin,
} from '../../../frontend/src/core/bridge.js';
import { listProblems } from '../../../frontend/src/core/problems.js';

// A stand-in for the injected global: answers[name] is a value, or a function of
// the arguments; a missing name rejects as the channel does.
function installNative(answers = {}) {
  const calls = [];
  const listeners = new Map();
  globalThis.__QV_NATIVE__ = {
    invoke(name, args) {
      calls.push({ name, args });
      if (!(name in answers)) return Promise.reject(`Command ${name} not found`);
      const answer = answers[name];
      return typeof answer === 'function' ? answer(args) : Promise.resolve(answer);
    },
    listen(event, callback) {
      listeners.set(event, callback);
      return Promise.resolve(() => listeners.delete(event));
    },
  };
  const emit = (event, payload, source) =>
    listeners.get(event)?.(source === undefined ? { event, payload } : { event, payload, source });
  return { calls, emit, listeners };
}

// The problem buffer also writes to the console; keep the test output readable.
console.warn = () => {};
console.error = () => {};
afterEach(() => {
  delete globalThis.__QV_NATIVE__;
});

// [wrapper, its arguments, command sent, arguments sent]
const COMMANDS = [
  ['appVersion', [], 'app_version', {}],
  ['startupWarnings', [], 'startup_warnings', {}],
  ['loadDemoData', [], 'load_demo_data', {}],
  ['loadStock', [], 'load_stock', {}],
  ['saveStock', ['{"parts":[]}'], 'save_stock', { content: '{"parts":[]}' }],
  ['loadArchive', [], 'load_archive', {}],
  ['saveArchive', ['[]'], 'save_archive', { content: '[]' }],
  ['loadLiveBackup', [], 'load_live_backup', {}],
  ['saveLiveBackup', ['{}'], 'save_live_backup', { content: '{}' }],
  ['loadReplayBackup', [], 'load_replay_backup', {}],
  ['saveReplayBackup', ['{}'], 'save_replay_backup', { content: '{}' }],
  ['revealPath', ['/home/x/Documents/Qiro Vantor/sessions/a.json'], 'reveal_path', { path: '/home/x/Documents/Qiro Vantor/sessions/a.json' }],
  ['autoSaveSnapshot', ['fsbk_2026.json', '{}'], 'auto_save_snapshot', { name: 'fsbk_2026.json', content: '{}' }],
  ['readSnapshot', [], 'read_snapshot', {}],
  ['openJsonFile', [], 'open_json_file', {}],
  ['openJsonFiles', [], 'open_json_files', {}],
  ['saveJsonFile', ['{}', 'session.json'], 'save_json_file', { content: '{}', defaultName: 'session.json' }],
  ['captureWindow', [], 'capture_window', {}],
  ['fetchUrl', ['https://example.org/chrono'], 'fetch_url', { url: 'https://example.org/chrono' }],
  ['importChampPdf', [], 'import_champ_pdf', {}],
];

// An answer of the right kind for each command.
const FITTING = { text: 'x', file: 'x', done: true, none: null, texts: [], list: [], value: {} };

test('each of the twenty commands is wrapped once, with its arguments by key in order', async () => {
  assert.equal(Object.keys(commands).length, 20);
  const native = installNative(Object.fromEntries(COMMAND_TABLE.map(([name, , kind]) => [name, FITTING[kind]])));
  for (const [wrapper, args, name, sent] of COMMANDS) {
    await commands[wrapper](...args);
    const call = native.calls.at(-1);
    assert.deepEqual(call, { name, args: sent }, wrapper);
    assert.deepEqual(Object.keys(call.args), Object.keys(sent), `${wrapper}: key order`);
  }
});

// [wrapper, its arguments, native answer, what the page gets]
const ANSWERS = [
  ['appVersion', [], '4.1.0', '4.1.0'],
  ['loadStock', [], '{"parts":[1]}', '{"parts":[1]}'],
  ['loadStock', [], '', null],
  ['loadReplayBackup', [], '', null],
  ['loadDemoData', [], '{"race":{"flag":"STOP"}}', '{"race":{"flag":"STOP"}}'],
  ['saveStock', ['{}'], true, true],
  ['startupWarnings', [], ['migration de stock.json impossible : disque plein'], ['migration de stock.json impossible : disque plein']],
  ['readSnapshot', [], { race: { flag: 'GREEN' } }, { race: { flag: 'GREEN' } }],
  ['openJsonFiles', [], [{ a: 1 }, [2]], [{ a: 1 }, [2]]],
  ['revealPath', ['/x'], null, null],
  ['saveJsonFile', ['{}', 'a.json'], true, true],
  ['captureWindow', [], true, true],
  ['openJsonFile', [], null, null],
  ['autoSaveSnapshot', ['a_b-1.json', '{}'], '/home/x/Documents/Qiro Vantor/sessions/a_b-1.json', '/home/x/Documents/Qiro Vantor/sessions/a_b-1.json'],
];

test('a text answer stays text, a JSON answer stays a value, and "" from a load means no file', async () => {
  for (const [wrapper, args, answer, expected] of ANSWERS) {
    const name = COMMANDS.find((row) => row[0] === wrapper)[2];
    installNative({ [name]: answer });
    assert.deepEqual(await commands[wrapper](...args), expected, `${wrapper} answered ${JSON.stringify(answer)}`);
  }
});

// [what goes wrong, the call, the message the page gets, whether the native side was called]
const FAILURES = [
  ['the native side refuses', () => commands.openJsonFile(), { open_json_file: () => Promise.reject('Annulé') }, 'Annulé', true],
  ['an unknown name', () => commands.appVersion(), {}, 'Command app_version not found', true],
  ['a text command answered with a number', () => commands.fetchUrl('https://example.org/'), { fetch_url: 42 },
    'Réponse inattendue du programme pour fetch_url : 42', true],
  ['a load answered with null', () => commands.loadArchive(), { load_archive: null }, 'Réponse inattendue du programme pour load_archive : null', true],
  ['an argument that is not text', () => commands.saveStock({ parts: [] }), { save_stock: true },
    'Argument content de save_stock : un texte est attendu', false],
  ['a missing argument', () => commands.saveJsonFile('{}'), { save_json_file: null }, 'Argument defaultName de save_json_file : un texte est attendu', false],
  ['the host throws instead of rejecting', () => commands.captureWindow(), { capture_window: () => { throw new Error('canal fermé'); } }, 'canal fermé', true],
  // A save is done only when the native side says true; a path or null is no success.
  ['the capture answered with a path', () => commands.captureWindow(), { capture_window: '/tmp/capture.png' },
    'Réponse inattendue du programme pour capture_window : /tmp/capture.png', true],
  ['the JSON save answered null', () => commands.saveJsonFile('{}', 'a.json'), { save_json_file: null },
    'Réponse inattendue du programme pour save_json_file : null', true],
  ['a data-file save answered false', () => commands.saveStock('{}'), { save_stock: false },
    'Réponse inattendue du programme pour save_stock : false', true],
  ['the warnings answered with a non-text entry', () => commands.startupWarnings(), { startup_warnings: ['a', 2] },
    'Réponse inattendue du programme pour startup_warnings : ["a",2]', true],
  ['the multi-file dialog answered one value', () => commands.openJsonFiles(), { open_json_files: { a: 1 } },
    'Réponse inattendue du programme pour open_json_files : {"a":1}', true],
];

test('failures reject with the text the user is shown, and bad arguments never reach the native side', async () => {
  for (const [title, call, answers, message, reached] of FAILURES) {
    const native = installNative(answers);
    await assert.rejects(call(), (error) => error instanceof Error && error.message === message, title);
    assert.equal(native.calls.length > 0, reached, title);
  }
});

test('"Annulé" from a dialog is told apart from real failures', async () => {
  installNative({ save_json_file: () => Promise.reject(CANCELLED), capture_window: () => Promise.reject('Fenêtre de l\'application introuvable') });
  const cancelled = await commands.saveJsonFile('{}', 'a.json').catch((error) => error);
  const failed = await commands.captureWindow().catch((error) => error);
  assert.equal(isCancelled(cancelled), true);
  assert.equal(isCancelled(failed), false);
  assert.equal(isCancelled(new Error(CANCELLED)), false, 'only the native answer counts');
  assert.ok(cancelled instanceof NativeError);
});

test('without the native host every command rejects in French and listening is a no-op', async () => {
  assert.equal(isNativeAvailable(), false);
  for (const [wrapper, args] of COMMANDS) {
    await assert.rejects(commands[wrapper](...args), { message: NATIVE_MISSING }, wrapper);
  }
  await assert.rejects(plugin('process', 'exit', { code: 0 }), { message: NATIVE_MISSING });
  const unlisten = await listen('storage-recovered', () => assert.fail('no event without the host'));
  assert.equal(typeof unlisten, 'function');
  unlisten();
});

test('plugin commands are sent as "plugin:<name>|<command>", and malformed names never leave the page', async () => {
  const native = installNative({ 'plugin:dialog|open': '/tmp/a.json', 'plugin:process|exit': null });
  assert.equal(await plugin('dialog', 'open', { multiple: false }), '/tmp/a.json');
  assert.equal(await plugin('process', 'exit', { code: 0 }), null);
  assert.deepEqual(native.calls, [
    { name: 'plugin:dialog|open', args: { multiple: false } },
    { name: 'plugin:process|exit', args: { code: 0 } },
  ]);
  for (const [name, command] of [['dialog', 'open|exit'], ['Dialog', 'open'], ['', 'open'], ['fs', '../x']]) {
    await assert.rejects(plugin(name, command), { message: 'Commande de module invalide' }, `${name} ${command}`);
  }
  assert.equal(native.calls.length, 2);
});

test('native events reach the page as their payload; a failing listener is reported, and unlisten is idempotent', async () => {
  const native = installNative();
  const heard = [];
  const unlisten = await listen('storage-recovered', (payload, event, source) => heard.push([event, payload, source]));
  const failing = await listen('broken', () => { throw new Error('affichage impossible'); });
  native.emit('storage-recovered', 'stock.json');
  native.emit('broken', null);
  // An event a page sent says which window sent it; the native side's own events say none.
  native.emit('storage-recovered', 'race.json', { window: 'w_panel', origin: 'qiro://localhost' });
  assert.deepEqual(heard, [['storage-recovered', 'stock.json', null],
    ['storage-recovered', 'race.json', { window: 'w_panel', origin: 'qiro://localhost' }]]);
  assert.match(listProblems().at(-1).message, /Événement broken : affichage impossible/);
  unlisten();
  unlisten();
  failing();
  assert.equal(native.listeners.size, 0);
});
