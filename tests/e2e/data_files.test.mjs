// The data-file commands over the real channel, in a home of the test's own.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { invokeInPage, startSession } from './support/webdriver.mjs';

let session;
let dataDir;
before(async () => {
  session = await startSession();
  dataDir = path.join(session.home, '.config', 'Qiro Vantor');
});
after(async () => {
  await session?.close();
});

test('each data file saves and loads back over the channel, into the data folder', async () => {
  const pairs = [
    ['stock', 'stock.json'],
    ['archive', 'races_archive.json'],
    ['live_backup', 'live_backup.json'],
    ['replay_backup', 'replay_backup.json'],
  ];
  for (const [name, file] of pairs) {
    assert.deepEqual(await invokeInPage(session, `load_${name}`, {}), { value: '' }, `${file} starts missing`);
    const content = JSON.stringify({ file, note: 'données é' });
    assert.deepEqual(await invokeInPage(session, `save_${name}`, { content }), { value: true });
    assert.deepEqual(await invokeInPage(session, `load_${name}`, {}), { value: content });
    assert.equal(fs.readFileSync(path.join(dataDir, file), 'utf8'), content);
  }
});

// The folder's every entry with its bytes, so that a refused save shows it wrote nothing.
function folderState(folder) {
  return Object.fromEntries(fs.readdirSync(folder).sort().map((name) => [name, fs.readFileSync(path.join(folder, name), 'latin1')]));
}

test('a save without its content is refused with the channel\'s text and writes nothing', async () => {
  const before = folderState(dataDir);
  assert.ok(before['stock.json'] && before['races_archive.json'], 'the files saved before are there');
  assert.deepEqual(await invokeInPage(session, 'save_archive', { content: 3 }), {
    error: 'invalid args `content` for command `save_archive`: invalid type: integer `3`, expected a string',
  });
  assert.deepEqual(await invokeInPage(session, 'save_stock', {}), {
    error: 'invalid args `content` for command `save_stock`: command save_stock missing required key content',
  });
  assert.deepEqual(folderState(dataDir), before);
});

test('a damaged file is answered from its backup, after the page heard "storage-recovered"', async () => {
  const good = JSON.stringify({ parts: [1, 2, 3] });
  assert.deepEqual(await invokeInPage(session, 'save_stock', { content: good }), { value: true });
  assert.deepEqual(await invokeInPage(session, 'save_stock', { content: good }), { value: true });
  fs.writeFileSync(path.join(dataDir, 'stock.json'), '{"parts": [1, 2');
  // What the listener heard is copied the moment the answer arrives: the event must be there already.
  const outcome = await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const heard = [];
    window.__QV_NATIVE__.listen('storage-recovered', (message) => heard.push(message)).then(async () => {
      const loaded = await window.__QV_NATIVE__.invoke('load_stock', {});
      done({ loaded, heardBeforeTheAnswer: [...heard] });
    });`);
  assert.deepEqual(outcome, {
    loaded: good,
    heardBeforeTheAnswer: [{ event: 'storage-recovered', payload: 'stock.json' }],
  });
});
