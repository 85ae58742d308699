// The rider space against the maker's stand-in: the switch off sends nothing, on it
// publishes once a minute on injected timers while a live session is loaded, one request
// in flight, each publication tied to its session; no payload carries the key; codes are
// created, listed and revoked within the range table, and a revoke that did not reach
// the server leaves the code active with its error.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startMakerServer, TEST_RIDER_CREDENTIAL } from '../../support/maker_server.mjs';

console.warn = () => {};
const { makerRequest } = await import('../../../frontend/src/core/maker.js');
const { loadRaceData } = await import('../../../frontend/src/logic/race_data.js');
const { createRiderSpace } = await import('../../../frontend/src/rider_space/index.js');
const { PUBLISH_INTERVAL_MS, readInviteForm, riderSpaceAggregates } = await import('../../../frontend/src/logic/rider_space.js');

const DEMO = JSON.parse(readFileSync(new URL('../../../src/lib/commands/demo_session.json', import.meta.url), 'utf8'));
const API_KEY = 'the-ewc-api-key-never-published';
const view = loadRaceData(DEMO).view;

let server;
before(async () => {
  server = await startMakerServer();
});
after(() => server?.close());

// A race state as the sources leave it, and a timer the test fires by hand.
function world({ feed = 'live', credential = TEST_RIDER_CREDENTIAL, auto = false } = {}) {
  const race = { feed: () => race.current.feed, session: () => race.current.session, view: () => view, current: { feed, session: 1 } };
  const timers = new Map();
  let next = 1;
  let switchOn = auto;
  const shown = [];
  const space = createRiderSpace({
    request: (path, options) => makerRequest(path, { ...options, origin: server.origin }),
    credential: () => credential,
    race,
    percent: () => 10,
    auto: { get: () => switchOn },
    setTimer: (callback, ms) => {
      assert.equal(ms, PUBLISH_INTERVAL_MS);
      timers.set(next, callback);
      return next++;
    },
    clearTimer: (id) => timers.delete(id),
    show: (change) => shown.push(change),
  });
  return { space, race, timers, shown, setSwitch: (on) => { switchOn = on; space.follow(); }, fire: () => Promise.all([...timers.values()].map((f) => f())) };
}

const publications = () => server.requests.filter((r) => r.url === '/rider-space/v1/publish');

test('the switch off sends nothing; on, one publication a minute while live, none from the demonstration', async () => {
  const before = publications().length;
  const off = world();
  off.space.follow();
  assert.equal(off.timers.size, 0);
  assert.equal(publications().length, before);

  const on = world({ auto: true });
  on.space.follow();
  assert.equal(on.timers.size, 1);
  await on.fire();
  await on.fire();
  assert.equal(publications().length, before + 2);
  on.setSwitch(false);
  assert.equal(on.timers.size, 0, 'turned off, the timer goes');

  const demo = world({ feed: 'demo', auto: true });
  demo.space.follow();
  assert.equal(demo.timers.size, 0);
  assert.equal(await demo.space.publish({ byHand: true }), false);
  assert.equal(publications().length, before + 2);
});

test('a publication carries aggregated figures only, never the key, and the credential only in its header', async () => {
  const { space } = world({ feed: 'replay' });
  assert.equal(await space.publish({ byHand: true }), true);
  const sent = server.state.published.at(-1);
  const text = JSON.stringify(sent);
  assert.ok(!text.includes(API_KEY) && !text.includes(TEST_RIDER_CREDENTIAL));
  assert.equal(sent.race.event, 'Suzuka 8 Hours');
  assert.equal(sent.bikes.length, DEMO.bikes.length);
  const bike = sent.bikes.find((b) => String(b.number) === '5');
  assert.deepEqual(Object.keys(bike.profile), ['pace', 'bestLap', 'consistency', 'sectors', 'topSpeed', 'stints']);
  assert.ok(bike.riders.length >= 2 && bike.stints.length >= 2 && bike.history.length > 100);
  assert.ok(Number.isFinite(bike.topSpeedKmh) && bike.sectorsMs.length > 0);
  for (const request of server.requests) assert.ok(!request.url.includes(TEST_RIDER_CREDENTIAL));
  assert.equal(publications().at(-1).authorization, `Bearer ${TEST_RIDER_CREDENTIAL}`);
  assert.ok(text.length < 2 * 1024 * 1024);
});

test('one request in flight, and a late answer after a session switch writes nothing', async () => {
  const w = world({ feed: 'live' });
  const first = w.space.publish({ byHand: true });
  assert.equal(w.space.busy(), true);
  assert.equal(await w.space.publish({ byHand: true }), false, 'a second one waits for none: it is refused');
  w.race.current = { feed: 'file', session: 2 };
  assert.equal(await first, false);
  assert.equal(w.shown.filter((c) => c.hint?.startsWith('Agrégats publiés')).length, 0);
});

test('codes: the range table, create, list and revoke', async () => {
  const table = [
    [{ label: 'Pilote 1', days: '0', maxUses: '0' }, { label: 'Pilote 1', days: 0, maxUses: 0 }],
    [{ label: 'Pilote 2', days: '3650', maxUses: '999' }, { label: 'Pilote 2', days: 3650, maxUses: 999 }],
    [{ label: ' Box ', days: '30', maxUses: '1' }, { label: 'Box', days: 30, maxUses: 1 }],
    [{ label: 'x', days: '', maxUses: '1' }, { error: 'days' }],
    [{ label: 'x', days: '-1', maxUses: '1' }, { error: 'days' }],
    [{ label: 'x', days: '2.5', maxUses: '1' }, { error: 'days' }],
    [{ label: 'x', days: '3651', maxUses: '1' }, { error: 'days' }],
    [{ label: 'x', days: '1e3', maxUses: '1' }, { error: 'days' }],
    [{ label: 'x', days: '1', maxUses: '1000' }, { error: 'maxUses' }],
    [{ label: 'x', days: '1', maxUses: '' }, { error: 'maxUses' }],
    [{ label: 'y'.repeat(61), days: '1', maxUses: '1' }, { error: 'label' }],
  ];
  for (const [form, expected] of table) assert.deepEqual(readInviteForm(form), expected, JSON.stringify(form));

  const { space, shown } = world();
  const created = await space.createInvite({ label: '<img src=x onerror=alert(1)>', days: '0', maxUses: '0' });
  assert.match(created.code, /^[A-Z]{4}-[A-Z]{4}$/);
  assert.equal(created.label, '<img src=x onerror=alert(1)>');
  const invites = server.state.invites;
  assert.equal(invites.get(created.code).expiresAt, null);
  const before = invites.size;
  assert.equal(await space.createInvite({ label: 'x', days: '2.5', maxUses: '1' }), null);
  assert.equal(invites.size, before, 'a refused form asks nothing of the server');
  assert.match(shown.at(-1).hint, /0 à 3650/);

  const listed = await space.loadInvites();
  assert.ok(listed.some((invite) => invite.code === created.code));
  assert.equal(await space.revokeInvite(created.code), true);
  assert.ok(!server.state.invites.has(created.code));
  assert.ok(!space.listed().some((invite) => invite.code === created.code));
});

test('a revoke that does not reach the server stays shown as active, with its error', async () => {
  const w = world();
  const created = await w.space.createInvite({ label: 'Pilote 3', days: '7', maxUses: '2' });
  const failing = createRiderSpace({
    request: async (path, options) => {
      if (options?.method === 'DELETE') throw new Error('Serveur Marlune injoignable');
      return makerRequest(path, { ...options, origin: server.origin });
    },
    credential: () => TEST_RIDER_CREDENTIAL,
    race: w.race,
    show: () => {},
  });
  await failing.loadInvites();
  assert.equal(await failing.revokeInvite(created.code), false);
  const row = failing.listed().find((invite) => invite.code === created.code);
  assert.ok(row, 'still listed');
  assert.match(row.error, /Toujours actif.*injoignable/);
  assert.ok(server.state.invites.has(created.code));
});

test('the figures come from the views\' models of the session alone', () => {
  const figures = riderSpaceAggregates(view, { percent: 10 });
  const again = riderSpaceAggregates(view, { percent: 10 });
  assert.deepEqual(figures, again);
  for (const bike of figures.bikes) {
    for (const value of Object.values(bike.profile)) assert.ok(value === null || (value >= 0 && value <= 100));
  }
});
