// Team mode's connection against the maker's stand-in, with the timers in the test's
// hands: the session first, then the live channel's hello with the credential (its
// only place besides the session's header), a dropped channel coming back after a
// growing wait, a refused credential waiting for new settings, and the movements made
// while offline sent at the next welcome.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startMakerServer, TEST_TEAM_CREDENTIAL } from '../../support/maker_server.mjs';
import { connectWebSocket } from '../../support/websocket.mjs';
import { emptyStock, moveStock, saveItem } from '../../../frontend/src/logic/stock.js';
import { mergeSharedMovements } from '../../../frontend/src/logic/team.js';

console.warn = () => {};
const { makerRequest } = await import('../../../frontend/src/core/maker.js');
const { createTeamClient } = await import('../../../frontend/src/team/client.js');

let server;
before(async () => {
  server = await startMakerServer();
});
after(() => server?.close());

// The browser's WebSocket as the client uses it, over the tests' own client: the page
// asks for the deployment's wss address; here it reaches the stand-in.
function socketTo(origin, opened) {
  return (url) => {
    const socket = { readyState: 0, sent: [], onopen: null, onmessage: null, onclose: null };
    opened.push({ url, socket });
    connectWebSocket(`${origin}${new URL(url).pathname}`).then(async (live) => {
      socket.readyState = 1;
      socket.send = (text) => {
        socket.sent.push(text);
        live.send(JSON.parse(text));
      };
      socket.close = () => live.close();
      socket.onopen?.();
      for (let message = await live.next(); message; message = await live.next()) socket.onmessage?.({ data: JSON.stringify(message) });
      socket.readyState = 3;
      socket.onclose?.({ code: await live.closed });
    }, () => socket.onclose?.({ code: 1006 }));
    return socket;
  };
}

function teamStock() {
  return saveItem(emptyStock(), { reference: 'PN-AR', designation: 'Pneu AR slick', category: 'tyre', quantity: '8', threshold: '' }).stock;
}

function station(name, stock, { credential = TEST_TEAM_CREDENTIAL, origin = server.origin } = {}) {
  const timers = [];
  const statuses = [];
  const opened = [];
  const listeners = new Set();
  const local = { stock };
  const client = createTeamClient({
    request: (path, options) => makerRequest(path, { ...options, origin }),
    openSocket: socketTo(server.socketOrigin, opened),
    setTimer: (run, ms) => timers.push({ run, ms }),
    clearTimer: () => {},
    random: () => 1,
    stock: {
      current: () => local.stock,
      receive: (movements) => {
        local.stock = mergeSharedMovements(local.stock, movements).stock;
      },
      onChange: (listener) => listeners.add(listener),
    },
    onStatus: (status) => statuses.push(status),
  });
  return {
    client, timers, statuses, opened, local,
    phase: () => statuses.at(-1)?.phase,
    edit: (change) => {
      local.stock = change(local.stock);
      for (const listener of listeners) listener(local.stock);
    },
    start: () => client.configure({ enabled: true, credential, station: name }),
  };
}

async function until(check) {
  for (let i = 0; i < 300 && !check(); i += 1) await new Promise((resolve) => setTimeout(resolve, 10));
  assert.ok(check(), 'waited too long');
}

test('hello carries the credential once; a dropped channel comes back after its wait and sends what was made offline', async () => {
  const start = teamStock();
  const tyre = start.items[0];
  const box = station('Box', start);
  const muret = station('Muret', start);
  box.start();
  muret.start();
  await until(() => box.phase() === 'online' && muret.phase() === 'online' && box.statuses.at(-1).presence.length === 2);
  assert.deepEqual(box.statuses.at(-1).presence.map((entry) => entry.workstation).sort(), ['Box', 'Muret']);
  assert.deepEqual(box.opened.map((entry) => entry.url), ['wss://vantor.marlune.example/team/v1/live'], 'an address without the credential');

  // Box's channel drops: it waits a second; meanwhile both stations take the same part.
  [...server.state.sockets].find((peer) => peer.workstation === 'Box').socket.destroy();
  await until(() => box.phase() === 'waiting');
  assert.equal(box.timers.at(-1).ms, 1000);
  box.edit((stock) => moveStock(stock, tyre.id, 'out', { quantity: 3, station: 'Box' }));
  muret.edit((stock) => moveStock(stock, tyre.id, 'out', { station: 'Muret' }));
  box.timers.at(-1).run();
  await until(() => box.local.stock.items[0].quantity === 4 && muret.local.stock.items[0].quantity === 4);
  assert.deepEqual(server.state.team.movements.map((movement) => [movement.from, movement.delta]).sort(), [['Box', -3], ['Muret', -1]]);
  assert.equal(box.opened.length, 2);
  for (const { socket } of [...box.opened, ...muret.opened]) {
    const [hello, ...rest] = socket.sent.map((text) => JSON.parse(text));
    assert.deepEqual([hello.type, hello.credential], ['hello', TEST_TEAM_CREDENTIAL]);
    assert.ok(rest.every((message) => !JSON.stringify(message).includes(TEST_TEAM_CREDENTIAL)));
  }
  for (const request of server.requests) assert.ok(!request.url.includes(TEST_TEAM_CREDENTIAL), request.url);
  box.client.stop();
  muret.client.stop();
});

test('a refused credential stops trying until the settings change; a server out of reach is tried again ever later', async () => {
  const intruder = station('Intrus', teamStock(), { credential: 'wrong' });
  intruder.start();
  await until(() => intruder.phase() === 'refused');
  assert.deepEqual([intruder.timers.length, intruder.opened.length], [0, 0], 'no new attempt, no live channel');

  const gone = await startMakerServer();
  await gone.close();
  const far = station('Box', teamStock(), { origin: gone.origin });
  far.start();
  const waits = [];
  for (let i = 0; i < 4; i += 1) {
    await until(() => far.phase() === 'waiting' && far.timers.length === i + 1);
    waits.push(far.timers.at(-1).ms);
    assert.match(far.statuses.at(-1).error, /^Serveur Marlune injoignable/);
    far.timers.at(-1).run();
  }
  assert.deepEqual(waits, [1000, 2000, 4000, 8000]);
  // New settings start again from the first wait.
  // The attempt in flight is dropped: only the new one sets a timer.
  far.client.configure({ enabled: true, credential: TEST_TEAM_CREDENTIAL, station: 'Box 2' });
  await until(() => far.timers.length === 5 && far.phase() === 'waiting');
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.equal(far.timers.length, 5);
  assert.equal(far.timers.at(-1).ms, 1000);
  far.client.stop();
});
