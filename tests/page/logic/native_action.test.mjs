import { test } from 'node:test';
import assert from 'node:assert/strict';
import { commands } from '../../../frontend/src/core/bridge.js';
import { isActionPending, runNativeAction } from '../../../frontend/src/core/native_action.js';
import { listProblems } from '../../../frontend/src/core/problems.js';

console.warn = () => {};
console.error = () => {};

// The native side answers save_json_file when the test says so.
function holdDialog() {
  const pending = [];
  globalThis.__QV_NATIVE__ = {
    invoke: (name, args) => new Promise((resolve, reject) => pending.push({ name, args, resolve, reject })),
    listen: () => Promise.resolve(() => {}),
  };
  return pending;
}

test('one dialog per button: a second click while it is open sends nothing', async () => {
  const pending = holdDialog();
  const done = [];
  const first = runNativeAction('export', () => commands.saveJsonFile('{}', 'a.json'), { done: (value) => done.push(value) });
  assert.equal(runNativeAction('export', () => commands.saveJsonFile('{}', 'a.json')), null);
  assert.equal(pending.length, 1);
  assert.equal(isActionPending('export'), true);
  assert.deepEqual(done, [], 'nothing is reported before the answer');
  pending[0].resolve(true);
  await first;
  assert.deepEqual(done, [true]);
  assert.equal(isActionPending('export'), false);
});

test('"Annulé" is silent; another failure reaches the caller and the problem buffer; the button is free again', async () => {
  for (const [answer, expected] of [['Annulé', []], ['Permission denied (os error 13)', ['Permission denied (os error 13)']]]) {
    const pending = holdDialog();
    const failures = [];
    const before = listProblems().length;
    const run = runNativeAction('export', () => commands.saveJsonFile('{}', 'a.json'), {
      done: () => assert.fail('no success'), failed: (message) => failures.push(message), failureTitle: 'Export impossible',
    });
    pending[0].reject(answer);
    await run;
    assert.deepEqual(failures, expected, answer);
    assert.equal(listProblems().length - before, expected.length, answer);
    assert.equal(isActionPending('export'), false);
  }
  delete globalThis.__QV_NATIVE__;
});
