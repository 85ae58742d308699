// A stand-in for the maker's server, as docs/maker_server.md describes it, for the tests
// of every feature that talks to it (updates, rider space, weather relay, team mode).
// It listens on 127.0.0.1 on a port of the system's choosing, over plain HTTP and WS
// (the program reaches the real one over HTTPS and WSS), keeps everything in memory
// and records each request, so a test can check what was sent and what was not (a
// credential in an address, for one).
import crypto from 'node:crypto';
import http from 'node:http';
import https from 'node:https';
import { testCertificate } from './tls.mjs';
import { acceptKey, encodeFrame, frameReader } from './websocket.mjs';

export const TEST_TEAM_CREDENTIAL = 'team-credential-for-tests';
export const TEST_RIDER_CREDENTIAL = 'rider-credential-for-tests';
const RETENTION_MS = 7 * 24 * 3600 * 1000;
const MAX_BODY = 2 * 1024 * 1024;
const CODE_LETTERS = 'ABCDEFGHJKLMNPQRSTUVWXYZ';

export const DEFAULT_MANIFEST = Object.freeze({
  version: '4.1.0',
  notes: 'Version de test',
  pub_date: '2026-12-01T08:00:00Z',
  platforms: { 'linux-x86_64': { url: 'https://example.invalid/qiro-vantor-4.1.0-linux-x86_64.tar.gz', signature: 'c2lnbmF0dXJl' } },
});

// A 1×1 transparent PNG: what a radar tile is, as far as the page is concerned.
const TILE = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');

function json(response, status, value) {
  const body = value === undefined ? '' : JSON.stringify(value);
  response.writeHead(status, { 'content-type': 'application/json; charset=utf-8', 'access-control-allow-origin': '*' });
  response.end(body);
}

function fail(response, status, error) {
  json(response, status, { error });
}

function readBody(request) {
  return new Promise((resolve) => {
    let size = 0;
    const chunks = [];
    request.on('data', (chunk) => {
      size += chunk.length;
      if (size <= MAX_BODY) chunks.push(chunk);
    });
    request.on('end', () => {
      if (size > MAX_BODY) return resolve({ error: 'Corps trop volumineux', status: 413 });
      if (!size) return resolve({ value: undefined });
      try {
        return resolve({ value: JSON.parse(Buffer.concat(chunks).toString('utf8')) });
      } catch {
        return resolve({ error: 'JSON invalide', status: 400 });
      }
    });
  });
}

const isInteger = (value, min, max) => Number.isInteger(value) && value >= min && value <= max;
const isText = (value, max) => typeof value === 'string' && value.length <= max;
const isId = (value) => typeof value === 'string' && /^[A-Za-z0-9_-]{1,40}$/.test(value);

// A stock movement as a workstation shares it; the server keeps only these fields.
function readMovement(raw) {
  if (!raw || typeof raw !== 'object' || !isId(raw.id) || !isId(raw.item) || !Number.isInteger(raw.delta) || raw.delta === 0
    || Math.abs(raw.delta) > 1_000_000 || !Number.isFinite(raw.at) || raw.at < 0) return null;
  const texts = { reference: 60, designation: 120, bike: 20, event: 120, note: 300 };
  if (Object.entries(texts).some(([name, max]) => !isText(raw[name] ?? '', max))) return null;
  const { id, item, delta, at, reference = '', designation = '', bike = '', event = '', note = '' } = raw;
  return { id, item, reference, designation, delta, bike, event, note, at };
}

function coordinates(url) {
  const lat = Number(url.searchParams.get('lat'));
  const lon = Number(url.searchParams.get('lon'));
  const valid = url.searchParams.has('lat') && url.searchParams.has('lon') && Number.isFinite(lat) && Number.isFinite(lon)
    && Math.abs(lat) <= 90 && Math.abs(lon) <= 180;
  return valid ? { lat, lon } : null;
}

function hourly(start, hours) {
  return Array.from({ length: hours }, (_, i) => ({
    time: new Date(start + i * 3600_000).toISOString(), airTemp: 21 + (i % 5), trackTemp: 30 + 2 * (i % 5), humidity: 60, pressure: 1012, rainProbability: (i * 7) % 100,
    precipitation: i % 6 === 0 ? 0.4 : 0, windSpeed: 12, windGust: 25, windDirection: 240, cloud: 40,
  }));
}

// The weather relay's answers, as the stand-in sends them (also the fuzzer's seeds).
export const weatherAnswers = Object.freeze({
  current: (place, at) => ({
    time: new Date(at).toISOString(), ...place, airTemp: 22.5, trackTemp: 34, humidity: 55, pressure: 1014,
    windSpeed: 14, windGust: 27, windDirection: 250, cloud: 35, precipitation: 0, rainProbability3h: 10,
    visibility: 24000, dewPoint: 12.8, isDay: true,
  }),
  forecast: (place, at, hours) => ({ ...place, sunrise: '06:41', sunset: '20:12', hourly: hourly(at, hours) }),
  history: (place, at, now) => ({
    ...place, time: new Date(at).toISOString(), source: now - at > 14 * 86400_000 ? 'archive' : 'forecast', hourly: hourly(at - 6 * 3600_000, 13),
  }),
  attribution: () => ({
    text: '© OpenStreetMap · Geoapify · Open-Meteo',
    links: [{ label: 'OpenStreetMap', url: 'https://www.openstreetmap.org/copyright' }],
  }),
});

export async function startMakerServer({
  teamCredential = TEST_TEAM_CREDENTIAL, riderCredential = TEST_RIDER_CREDENTIAL, manifest = DEFAULT_MANIFEST,
  now = () => Date.now(), tls = false, host = 'maker.vantor.test',
} = {}) {
  const requests = [];
  const state = { published: [], invites: new Map(), team: { workstations: new Map(), notes: [], markers: [], movements: [] }, sockets: new Set() };

  const bearer = (request) => /^Bearer (.+)$/.exec(request.headers.authorization ?? '')?.[1] ?? null;
  const authorised = (request, expected) => bearer(request) === expected;
  const fresh = (items) => items.filter((item) => now() - item.serverTime < RETENTION_MS);
  // The movements of the last 7 days, as they go out: serverTime as a date.
  const movements = () => fresh(state.team.movements).map((movement) => ({ ...movement, serverTime: new Date(movement.serverTime).toISOString() }));

  function newCode() {
    const letters = () => Array.from(crypto.randomBytes(4), (byte) => CODE_LETTERS[byte % CODE_LETTERS.length]).join('');
    let code;
    do code = `${letters()}-${letters()}`; while (state.invites.has(code));
    return code;
  }

  const routes = [
    ['GET', /^\/updater\/latest\.json$/, (request, response) => json(response, 200, manifest)],

    ['POST', /^\/rider-space\/v1\/publish$/, async (request, response, body) => {
      if (!authorised(request, riderCredential)) return fail(response, 401, 'Identifiant refusé');
      if (!body || typeof body !== 'object' || !Array.isArray(body.bikes) || typeof body.race !== 'object') {
        return fail(response, 400, 'Agrégats attendus : race et bikes');
      }
      const publishedAt = new Date(now()).toISOString();
      state.published.push({ ...body, publishedAt });
      return json(response, 200, { publishedAt });
    }],
    ['POST', /^\/rider-space\/v1\/invites$/, async (request, response, body) => {
      if (!authorised(request, riderCredential)) return fail(response, 401, 'Identifiant refusé');
      const { label = '', days, maxUses } = body ?? {};
      if (!isText(label, 60) || !isInteger(days, 0, 3650) || !isInteger(maxUses, 0, 999)) {
        return fail(response, 400, 'label (60 caractères), days (0 à 3650) et maxUses (0 à 999) attendus');
      }
      const createdAt = now();
      const invite = {
        code: newCode(), label, days, maxUses, uses: 0, createdAt: new Date(createdAt).toISOString(),
        expiresAt: days === 0 ? null : new Date(createdAt + days * 86400_000).toISOString(),
      };
      state.invites.set(invite.code, invite);
      return json(response, 201, invite);
    }],
    ['GET', /^\/rider-space\/v1\/invites$/, (request, response) => {
      if (!authorised(request, riderCredential)) return fail(response, 401, 'Identifiant refusé');
      return json(response, 200, { invites: [...state.invites.values()] });
    }],
    ['DELETE', /^\/rider-space\/v1\/invites\/([A-Z]{4}-[A-Z]{4})$/, (request, response, body, [, code]) => {
      if (!authorised(request, riderCredential)) return fail(response, 401, 'Identifiant refusé');
      if (!state.invites.delete(code)) return fail(response, 404, 'Code inconnu');
      return json(response, 204);
    }],

    ['GET', /^\/weather\/v1\/(current|forecast|history)$/, (request, response, body, [, kind], url) => {
      const place = coordinates(url);
      if (!place) return fail(response, 400, 'lat (-90 à 90) et lon (-180 à 180) attendus');
      if (kind === 'current') return json(response, 200, weatherAnswers.current(place, now()));
      if (kind === 'forecast') {
        const hours = Number(url.searchParams.get('hours') ?? 12);
        if (!isInteger(hours, 1, 48)) return fail(response, 400, 'hours (1 à 48) attendu');
        return json(response, 200, weatherAnswers.forecast(place, now(), hours));
      }
      const at = Date.parse(url.searchParams.get('at') ?? '');
      if (!Number.isFinite(at)) return fail(response, 400, 'at (date RFC 3339) attendu');
      return json(response, 200, weatherAnswers.history(place, at, now()));
    }],
    ['GET', /^\/weather\/v1\/radar\/attribution$/, (request, response) => json(response, 200, weatherAnswers.attribution())],
    ['GET', /^\/weather\/v1\/radar\/(\d{1,2})\/(\d{1,7})\/(\d{1,7})\.png$/, (request, response) => {
      response.writeHead(200, { 'content-type': 'image/png', 'access-control-allow-origin': '*' });
      response.end(TILE);
    }],

    ['POST', /^\/team\/v1\/session$/, async (request, response, body) => {
      if (!authorised(request, teamCredential)) return fail(response, 401, 'Identifiant refusé');
      const workstation = body?.workstation;
      if (!isText(workstation, 40) || !workstation.trim()) return fail(response, 400, 'workstation (1 à 40 caractères) attendu');
      const workstationId = crypto.randomUUID();
      state.team.workstations.set(workstationId, { workstation, since: now() });
      return json(response, 200, { workstationId, retentionDays: 7 });
    }],
    ['GET', /^\/team\/v1\/shared$/, (request, response) => {
      if (!authorised(request, teamCredential)) return fail(response, 401, 'Identifiant refusé');
      return json(response, 200, { notes: fresh(state.team.notes), markers: fresh(state.team.markers), movements: movements() });
    }],
  ];

  const handle = async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    // A page of another origin asks first before it sends its credential or its JSON.
    if (request.method === 'OPTIONS') {
      response.writeHead(204, {
        'access-control-allow-origin': '*', 'access-control-allow-methods': 'GET, POST, DELETE',
        'access-control-allow-headers': 'authorization, content-type, accept', 'access-control-max-age': '600',
      });
      return response.end();
    }
    requests.push({ method: request.method, url: request.url, authorization: request.headers.authorization ?? null });
    const matching = routes.filter(([, pattern]) => pattern.test(url.pathname));
    if (!matching.length) return fail(response, 404, 'Service inconnu');
    const route = matching.find(([method]) => method === request.method);
    if (!route) return fail(response, 405, 'Méthode non prise en charge');
    const body = await readBody(request);
    if (body.error) return fail(response, body.status, body.error);
    return route[2](request, response, body.value, route[1].exec(url.pathname), url);
  };
  // tls: the configured host name over TLS with a throwaway authority, as a browser
  // reaches it through a host-resolver rule and a pinned certificate.
  const certificate = tls ? testCertificate(host) : null;
  const server = tls
    ? https.createServer({ key: certificate.keyPem, cert: `${certificate.certPem}${certificate.caPem}` }, handle)
    : http.createServer(handle);

  // Team mode's live channel: the first message must be {type: "hello", credential,
  // workstation}; later messages go to every other workstation of the team.
  server.on('upgrade', (request, socket) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    requests.push({ method: 'UPGRADE', url: request.url, authorization: request.headers.authorization ?? null });
    if (url.pathname !== '/team/v1/live' || !request.headers['sec-websocket-key']) {
      socket.end('HTTP/1.1 404 Not Found\r\n\r\n');
      return;
    }
    socket.write(['HTTP/1.1 101 Switching Protocols', 'Upgrade: websocket', 'Connection: Upgrade',
      `Sec-WebSocket-Accept: ${acceptKey(request.headers['sec-websocket-key'])}`, '', ''].join('\r\n'));
    const peer = { socket, workstation: null, send: (value) => socket.write(encodeFrame(1, JSON.stringify(value))) };
    const close = (code) => {
      const payload = Buffer.alloc(2);
      payload.writeUInt16BE(code);
      socket.end(encodeFrame(8, payload));
      state.sockets.delete(peer);
    };
    const presence = () => [...state.sockets].filter((p) => p.workstation).map((p) => ({ workstation: p.workstation, state: p.state ?? 'online' }));
    const broadcast = (message) => {
      for (const other of state.sockets) if (other !== peer && other.workstation) other.send(message);
    };
    state.sockets.add(peer);
    socket.on('close', () => {
      state.sockets.delete(peer);
      if (peer.workstation) broadcast({ type: 'presence', presence: presence(), serverTime: new Date(now()).toISOString() });
    });
    socket.on('error', () => state.sockets.delete(peer));
    socket.on('data', frameReader((opcode, payload) => {
      if (opcode === 8) return close(1000);
      if (opcode === 9) return socket.write(encodeFrame(10, payload));
      if (opcode !== 1) return undefined;
      let message;
      try {
        message = JSON.parse(payload.toString('utf8'));
      } catch {
        return close(4400);
      }
      if (!peer.workstation) {
        if (message?.type !== 'hello' || message.credential !== teamCredential) return close(4401);
        if (!isText(message.workstation, 40) || !message.workstation.trim()) return close(4400);
        peer.workstation = message.workstation;
        peer.send({ type: 'welcome', presence: presence(), notes: fresh(state.team.notes), markers: fresh(state.team.markers), movements: movements() });
        return broadcast({ type: 'presence', presence: presence(), serverTime: new Date(now()).toISOString() });
      }
      const stamped = { ...message, from: peer.workstation, serverTime: now() };
      if (message.type === 'presence' && ['online', 'away'].includes(message.state)) {
        peer.state = message.state;
        return broadcast({ type: 'presence', presence: presence(), serverTime: new Date(now()).toISOString() });
      }
      if (message.type === 'stock') {
        // Movements, never a whole stock: each kept once by its id, and only the new
        // ones passed on.
        const read = Array.isArray(message.movements) && message.movements.length >= 1 && message.movements.length <= 500
          ? message.movements.map(readMovement) : [null];
        if (read.includes(null)) return peer.send({ type: 'error', error: 'Mouvements de stock refusés' });
        const held = new Set(state.team.movements.map((movement) => movement.id));
        const added = read.filter((movement) => !held.has(movement.id) && held.add(movement.id));
        for (const movement of added) state.team.movements.push({ ...movement, from: peer.workstation, serverTime: stamped.serverTime });
        if (!added.length) return undefined;
        return broadcast({ type: 'stock', movements: added, from: peer.workstation, serverTime: new Date(stamped.serverTime).toISOString() });
      }
      if (message.type === 'note' && isText(message.text, 2000)) state.team.notes.push(stamped);
      else if (message.type === 'marker' && isText(message.label ?? '', 80)) state.team.markers.push(stamped);
      else return peer.send({ type: 'error', error: 'Message refusé' });
      return broadcast({ ...stamped, serverTime: new Date(stamped.serverTime).toISOString() });
    }));
  });

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: tls ? `https://${host}` : `http://127.0.0.1:${port}`,
    socketOrigin: tls ? `wss://${host}` : `ws://127.0.0.1:${port}`,
    host,
    port,
    certificate,
    requests,
    state,
    close() {
      for (const peer of state.sockets) peer.socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
