// The page's side of the update flow, with the native updater scripted: the offer, the
// confirmation, the progress shown from the updater's events, the install and the
// restart; a loaded live session holds the install until the program closes; and the
// release notes of the new build, shown once.
import { test } from 'node:test';
import assert from 'node:assert/strict';

console.warn = () => {};
const { checkForUpdates, PROGRESS_EVENT } = await import('../../../frontend/src/updates/index.js');
const { progressTracker, releaseNotesToShow, validPendingNotes } = await import('../../../frontend/src/logic/update_flow.js');

const OFFER = { rid: 7, currentVersion: '4.1.0', version: '4.1.1', date: '2027-01-10T08:00:00Z', body: 'Nouveautés', rawJson: {} };

// The native side as the updater answers, recording every call in order.
function scripted({ offer = OFFER, download = 11, failOn = null } = {}) {
  const calls = [];
  let listener = null;
  return {
    calls,
    native: async (pluginName, command, args) => {
      calls.push(`${pluginName}|${command}`);
      if (failOn === command) throw new Error(`échec de ${command}`);
      if (command === 'check') return offer;
      if (command === 'download') {
        assert.equal(args.onEvent, PROGRESS_EVENT);
        assert.equal(args.rid, offer.rid);
        for (const event of [{ event: 'Started', data: { contentLength: 4 * 1048576 } },
          ...Array.from({ length: 4 }, () => ({ event: 'Progress', data: { chunkLength: 1048576 } })), { event: 'Finished' }]) listener(event);
        return download;
      }
      if (command === 'install') {
        assert.deepEqual(args, { updateRid: offer.rid, bytesRid: download });
        return null;
      }
      return null;
    },
    listenTo: async (name, callback) => {
      assert.equal(name, PROGRESS_EVENT);
      listener = callback;
      return () => { listener = null; };
    },
  };
}

function toasts() {
  const shown = [];
  return {
    shown,
    toast: (change) => {
      const entry = { ...change };
      shown.push(entry);
      return { update: (next) => { Object.assign(entry, next); return true; } };
    },
  };
}

test('an accepted offer downloads with its progress, installs and restarts; declined, nothing downloads', async () => {
  const side = scripted();
  const seen = toasts();
  await checkForUpdates(true, { enabled: true, ...side, ...seen, confirm: async () => true, live: () => false, closeHook: () => assert.fail('no hold') });
  assert.deepEqual(side.calls, ['updater|check', 'updater|download', 'updater|install', 'process|restart']);
  assert.equal(seen.shown.length, 1, 'one progress toast, updated in place');
  assert.match(seen.shown[0].message, /4\.0 Mo/);

  const declined = scripted();
  await checkForUpdates(true, { enabled: true, ...declined, ...toasts(), confirm: async () => false });
  assert.deepEqual(declined.calls, ['updater|check']);
});

test('a loaded live session holds the install until the program closes, and never restarts', async () => {
  const side = scripted();
  const holds = [];
  await checkForUpdates(true, { enabled: true, ...side, ...toasts(), confirm: async () => true, live: () => true, closeHook: (flush) => holds.push(flush) });
  assert.deepEqual(side.calls, ['updater|check', 'updater|download']);
  assert.equal(holds.length, 1);
  await holds[0]();
  assert.deepEqual(side.calls, ['updater|check', 'updater|download', 'updater|install']);
});

test('up to date, failures and a build without a key', async () => {
  const upToDate = toasts();
  await checkForUpdates(true, { enabled: true, ...scripted({ offer: null }), ...upToDate });
  assert.equal(upToDate.shown.length, 1);
  const quiet = toasts();
  await checkForUpdates(false, { enabled: true, ...scripted({ offer: null }), ...quiet });
  assert.equal(quiet.shown.length, 0, 'a check the user did not ask for says nothing when up to date');

  for (const failOn of ['check', 'download', 'install']) {
    const side = scripted({ failOn });
    const seen = toasts();
    await checkForUpdates(true, { enabled: true, ...side, ...seen, confirm: async () => true, live: () => false });
    assert.ok(!side.calls.includes('process|restart'), failOn);
    assert.ok(seen.shown.some((entry) => entry.kind === 'error' && entry.message === `échec de ${failOn}`), failOn);
  }

  const none = scripted();
  await checkForUpdates(true, { enabled: false, ...none, ...toasts() });
  assert.deepEqual(none.calls, []);
});

test('the release notes show once, for the version they were kept for', () => {
  const kept = { version: '4.1.1', notes: 'Nouveautés' };
  assert.deepEqual(releaseNotesToShow(kept, '4.1.0', '4.1.1'), kept);
  assert.equal(releaseNotesToShow(kept, '4.1.1', '4.1.1'), null, 'already shown');
  assert.equal(releaseNotesToShow(kept, '4.1.0', '4.1.0'), null, 'the install did not happen');
  assert.equal(releaseNotesToShow(null, '4.1.0', '4.1.1'), null);
  for (const bad of [[], 'x', { version: 1, notes: '' }, { version: '4.1.1', notes: 'x'.repeat(20001) }, { version: '4.1.1' }]) {
    assert.equal(validPendingNotes(bad), undefined, JSON.stringify(bad).slice(0, 40));
  }
  assert.equal(validPendingNotes(null), null);
});

test('the progress line follows the events, whatever their coalescing, and tells each tenth once', () => {
  const tracker = progressTracker();
  assert.equal(tracker.take({ event: 'Started', data: { contentLength: 10 * 1048576 } }), '');
  const lines = [];
  for (let i = 0; i < 100; i += 1) lines.push(tracker.take({ event: 'Progress', data: { chunkLength: 104858 } }));
  assert.equal(lines.filter(Boolean).length, 11, 'the first piece, then each tenth');
  assert.equal(tracker.received(), 100 * 104858);
  const unknown = progressTracker();
  unknown.take({ event: 'Started', data: { contentLength: null } });
  assert.equal(unknown.take({ event: 'Progress', data: { chunkLength: 2 * 1048576 } }), '2.0 Mo');
  assert.equal(unknown.take({ event: 'Progress', data: { chunkLength: 1 } }), '');
  assert.equal(unknown.take({ event: 'Progress', data: { chunkLength: -5 } }), '');
});
