// The page's maker-server helper against the shared stand-in of the contract
// (docs/maker_server.md): credentials in the header only, errors in French, and the
// four services answering as written down.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  DEFAULT_MANIFEST, startMakerServer, TEST_RIDER_CREDENTIAL, TEST_TEAM_CREDENTIAL,
} from '../../support/maker_server.mjs';
import { connectWebSocket } from '../../support/websocket.mjs';

console.warn = () => {};
const { MakerError, makerRequest, makerUrl } = await import('../../../frontend/src/core/maker.js');

let server;
before(async () => {
  server = await startMakerServer();
});
after(() => server?.close());

const request = (path, options = {}) => makerRequest(path, { origin: server.origin, ...options });

test('updates: the manifest is served at /updater/latest.json', async () => {
  assert.deepEqual(await request('/updater/latest.json'), DEFAULT_MANIFEST);
});

test('rider space: codes are created within their limits, listed and revoked; the credential never travels in an address', async () => {
  const rider = { credential: TEST_RIDER_CREDENTIAL };
  const forever = await request('/rider-space/v1/invites', { method: 'POST', body: { label: 'Pilote 1', days: 0, maxUses: 0 }, ...rider });
  assert.match(forever.code, /^[A-Z]{4}-[A-Z]{4}$/);
  assert.equal(forever.expiresAt, null);
  const longest = await request('/rider-space/v1/invites', { method: 'POST', body: { label: '', days: 3650, maxUses: 999 }, ...rider });
  assert.ok(longest.expiresAt);
  await assert.rejects(request('/rider-space/v1/invites', { method: 'POST', body: { label: '', days: 3651, maxUses: 0 }, ...rider }),
    (error) => error instanceof MakerError && error.status === 400);
  assert.equal((await request('/rider-space/v1/invites', rider)).invites.length, 2);
  assert.equal(await request(`/rider-space/v1/invites/${forever.code}`, { method: 'DELETE', ...rider }), null);
  assert.deepEqual((await request('/rider-space/v1/invites', rider)).invites.map((invite) => invite.code), [longest.code]);
  const published = await request('/rider-space/v1/publish', { method: 'POST', body: { race: { name: 'Suzuka 8 Hours' }, bikes: [] }, ...rider });
  assert.ok(Date.parse(published.publishedAt));
  await assert.rejects(request('/rider-space/v1/invites', { credential: 'wrong' }), { message: 'Identifiant refusé par le serveur Marlune' });
  for (const seen of server.requests) assert.ok(!seen.url.includes(TEST_RIDER_CREDENTIAL), seen.url);
});

test('weather relay: current, forecast and history for coordinates, radar tiles as PNG images', async () => {
  const spa = 'lat=50.4372&lon=5.9714';
  assert.equal((await request(`/weather/v1/current?${spa}`)).lat, 50.4372);
  assert.equal((await request(`/weather/v1/forecast?${spa}&hours=3`)).hourly.length, 3);
  assert.equal((await request(`/weather/v1/history?${spa}&at=2019-07-28T10:00:00Z`)).source, 'archive');
  await assert.rejects(request('/weather/v1/current?lat=91&lon=0'), (error) => error.status === 400);
  const tile = await fetch(`${server.origin}/weather/v1/radar/6/33/21.png`);
  assert.equal(tile.headers.get('content-type'), 'image/png');
});

test('team mode: a workstation joins, says hello on the live channel and its notes reach the others', async () => {
  const team = { credential: TEST_TEAM_CREDENTIAL };
  await assert.rejects(request('/team/v1/session', { method: 'POST', body: { workstation: 'x'.repeat(41) }, ...team }),
    (error) => error.status === 400);
  assert.equal((await request('/team/v1/session', { method: 'POST', body: { workstation: 'Stand 1' }, ...team })).retentionDays, 7);

  const refused = await connectWebSocket(`${server.socketOrigin}/team/v1/live`);
  refused.send({ type: 'hello', credential: 'wrong', workstation: 'Intrus' });
  assert.equal(await refused.closed, 4401);

  const first = await connectWebSocket(`${server.socketOrigin}/team/v1/live`);
  first.send({ type: 'hello', credential: TEST_TEAM_CREDENTIAL, workstation: 'Stand 1' });
  assert.equal((await first.next()).type, 'welcome');
  const second = await connectWebSocket(`${server.socketOrigin}/team/v1/live`);
  second.send({ type: 'hello', credential: TEST_TEAM_CREDENTIAL, workstation: 'Muret' });
  assert.deepEqual((await second.next()).presence.map((p) => p.workstation).sort(), ['Muret', 'Stand 1']);
  assert.equal((await first.next()).type, 'presence');
  second.send({ type: 'note', id: 'n1', text: '<b>pluie</b> au virage 3', at: '2026-12-16T10:00:00Z' });
  const note = await first.next();
  assert.deepEqual([note.type, note.text, note.from], ['note', '<b>pluie</b> au virage 3', 'Muret']);
  assert.equal((await request('/team/v1/shared', team)).notes.length, 1);
  first.close();
  second.close();
  await Promise.all([first.closed, second.closed]);
});

test('team mode: stock movements are kept once by id and passed on; the shared copy holds the last 7 days only', async () => {
  const team = { credential: TEST_TEAM_CREDENTIAL };
  const DAY = 86400_000;
  server.state.team.movements.push({ id: 'old', item: 'i1', reference: 'R', designation: '', delta: -1, bike: '', event: '', note: '', at: 0, from: 'Box', serverTime: Date.now() - 8 * DAY });
  const join = async (name) => {
    const socket = await connectWebSocket(`${server.socketOrigin}/team/v1/live`);
    socket.send({ type: 'hello', credential: TEST_TEAM_CREDENTIAL, workstation: name });
    const welcome = await socket.next();
    return { socket, welcome };
  };
  const box = await join('Box');
  assert.deepEqual(box.welcome.movements, [], 'an expired movement is not handed out');
  const muret = await join('Muret');
  assert.equal((await box.socket.next()).type, 'presence');
  const movement = { id: 'm1', item: 'i1', reference: 'PN-AR', designation: 'Pneu', delta: -2, bike: '37', event: '', note: '<b>chute</b>', at: 1 };
  muret.socket.send({ type: 'stock', movements: [movement] });
  const relayed = await box.socket.next();
  assert.deepEqual([relayed.type, relayed.from, relayed.movements], ['stock', 'Muret', [movement]]);
  // The same movement again is not passed on; a malformed one is refused with nothing kept.
  muret.socket.send({ type: 'stock', movements: [movement] });
  muret.socket.send({ type: 'stock', movements: [{ ...movement, id: 'm2', delta: 0.5 }] });
  assert.deepEqual(await muret.socket.next(), { type: 'error', error: 'Mouvements de stock refusés' });
  muret.socket.send({ type: 'stock', content: { format: 'qiro-vantor-stock', items: [] } });
  assert.equal((await muret.socket.next()).type, 'error', 'a whole document is no longer taken');
  const shared = await request('/team/v1/shared', team);
  assert.deepEqual(shared.movements.map((entry) => [entry.id, entry.from]), [['m1', 'Muret']]);
  assert.ok(Date.parse(shared.movements[0].serverTime));
  const late = await join('Camion');
  assert.deepEqual(late.welcome.movements.map((entry) => entry.id), ['m1']);
  for (const peer of [box, muret, late]) peer.socket.close();
  await Promise.all([box, muret, late].map((peer) => peer.socket.closed));
});

test('an address outside the server, or one that would leave its origin, is refused before anything is sent', () => {
  for (const path of ['updater/latest.json', '//evil.example/x', 42]) {
    assert.throws(() => makerUrl(path, server.origin), MakerError, String(path));
  }
});
