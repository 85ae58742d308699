// A stand-in for the championship's timing API, as docs/timing_api.md describes it, for
// the live timing tests. It replays sessions of the race generator forward in time
// (accelerated: `speed` race milliseconds a wall millisecond, or moved by hand), serves
// them page by page from a cursor, and has switchable faults:
//   faults.slowMs      every answer waits that long
//   faults.status      every timing request answers this status (500…)
//   faults.drop        the connection is cut without an answer
//   faults.hang        the request is never answered
//   faults.keyStatus   the key is refused (401 or 403), whatever it is
//   faults.duplicates  passings and entries come twice, and the end of the previous
//                      page again
//   faults.answerFor   the timing answers for this other session (the feed switched)
// and, per session: lapGaps (passings the timing never delivers), resends (after
// the chequered flag the timing sends every bike's last line again, with stale pit
// flags) and lateFills (passings first published without their top speed and last
// sector, whose reads come late, then again whole `after` ms of race time later:
// [{number, lap, after}]).
//
// It listens on 127.0.0.1 only, on ports of the system's choosing: over TLS under the
// configured host name with a throwaway authority (tls.mjs), or over plain HTTP for the
// node tests; and as an HTTP proxy that tunnels CONNECT to that host alone, for a
// browser that cannot map a name to an address itself. Every request is recorded.
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import { testCertificate } from './tls.mjs';
import { startTunnelProxy } from './tunnel_proxy.mjs';

export const TEST_TIMING_KEY = 'timing-key-for-tests';
const COOL_DOWN_MS = 300000;

// The timing host the build was configured with (the page and the policy name it).
export function configuredTimingHost(buildDir = process.env.QV_BUILD_DIR ?? path.resolve('build')) {
  try {
    const cache = fs.readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
    const match = /^QV_TIMING_API_HOST:STRING=(.+)$/m.exec(cache);
    if (match) return match[1].trim();
  } catch {
    // No build folder: the default of cmake/Deployment.cmake.
  }
  return 'timing-api.ewc.example';
}

const ms = (seconds) => (typeof seconds === 'number' && Number.isFinite(seconds) ? Math.round(seconds * 1000) : null);

function lowerBound(values, limit) {
  // The count of values <= limit in a non-decreasing array.
  let low = 0;
  let high = values.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (values[middle] <= limit) low = middle + 1;
    else high = middle;
  }
  return low;
}

// One session's journal: everything the timing publishes, in publication order.
function prepareSession(given, event) {
  const { snapshot } = given;
  const type = given.type ?? snapshot.race?.session_type ?? 'race';
  const timed = type !== 'race';
  const cols = snapshot.cols;
  const gaps = new Set((given.lapGaps ?? []).map(({ number, lap }) => `${number}/${lap}`));
  const passings = [];
  for (let i = 0; i < cols.n.length; i += 1) {
    const number = String(cols.n[i]);
    if (gaps.has(`${number}/${cols.lap[i]}`)) continue;
    passings.push({
      number, lap: cols.lap[i], stint: cols.run[i], stint_lap: cols.ss[i], lap_time_ms: ms(cols.t[i]),
      sectors_ms: ['i1', 'i2', 'i3', 'i4'].map((key) => ms(cols[key][i])), top_speed_kmh: cols.i5[i],
      race_time_ms: ms(cols.race[i]), position: cols.pos[i], category_position: cols.pos_cat[i],
      average_speed_kmh: cols.spd[i], pit_in_passing: cols.pin[i] === 1, pit_out_passing: cols.pout[i] === 1,
      pit_in_flag: cols.pinf[i] === 1, pit_out_flag: cols.poutf[i] === 1, pit_stand_total_ms: ms(cols.tst[i]), rider: cols.di[i],
    });
  }
  const durationMs = given.durationMs;
  const leader = snapshot.bikes[0];
  const flagCrossing = passings.find((p) => p.number === String(leader.number) && p.lap === snapshot.race.leaderLap);
  const flagMs = timed || !flagCrossing ? durationMs : flagCrossing.race_time_ms;
  const endMs = flagMs + COOL_DOWN_MS;

  const flags = given.flags ?? (timed ? [{ t: 0, flag: 'GREEN' }, { t: flagMs, flag: 'CHEQUERED' }] : [
    { t: 0, flag: 'GREEN' }, { t: Math.round(durationMs * 0.3), flag: 'SC' },
    { t: Math.round(durationMs * 0.3) + 1500000, flag: 'GREEN' }, { t: flagMs, flag: 'CHEQUERED' },
  ].filter((change) => change.t <= flagMs));
  const messages = given.messages ?? [
    { t: 0, text: timed ? 'Début de la séance' : 'Départ de la course' },
    { t: 60000, text: 'Moto #7 : avertissement <b>limites de piste</b> <img src=x onerror="window.__qvInjected=1">' },
    ...flags.filter((change) => change.flag === 'SC').map((change) => ({ t: change.t, text: 'SAFETY CAR EN PISTE' })),
    { t: flagMs, text: 'DRAPEAU À DAMIER' },
  ];

  const items = [];
  let published = -Infinity;
  for (const passing of passings) {
    published = Math.max(published, passing.race_time_ms ?? -Infinity);
    items.push({ kind: 'passing', at: published, value: passing });
  }
  for (const { number, lap, after } of given.lateFills ?? []) {
    const at = items.findIndex((item) => item.value.number === String(number) && item.value.lap === lap);
    if (at < 0) continue;
    const whole = items[at].value;
    const sectors = whole.sectors_ms.slice();
    const last = sectors.findLastIndex((time) => time !== null);
    if (last > 0) sectors[last] = null;
    items[at] = { ...items[at], value: { ...whole, top_speed_kmh: null, sectors_ms: sectors } };
    items.push({ kind: 'passing', at: items[at].at + after, value: whole, refill: true });
  }
  if (given.resends) {
    const last = new Map();
    for (const passing of passings) if (passing.race_time_ms !== null && passing.race_time_ms <= flagMs) last.set(passing.number, passing);
    let at = flagMs + 20000;
    for (const passing of last.values()) {
      items.push({ kind: 'passing', at, value: { ...passing, pit_in_passing: true, pit_out_passing: true } });
      at += 50;
    }
  }
  flags.forEach((change, i) => items.push({ kind: 'flag', at: change.t, value: { id: `${given.id}-f${i + 1}`, race_time_ms: change.t, flag: change.flag } }));
  messages.forEach((message, i) => items.push({ kind: 'message', at: message.t, value: { id: `${given.id}-m${i + 1}`, race_time_ms: message.t, text: message.text } }));
  items.sort((a, b) => a.at - b.at);
  items.forEach((item, i) => { item.seq = i + 1; });

  // Per bike: its passings in publication order, for the summaries at a cursor.
  const byBike = new Map(snapshot.bikes.map((bike) => [String(bike.number), { bike, seqs: [], passings: [] }]));
  for (const item of items) {
    // A refill moves nothing on: the bike's standing and lap in progress are its newer passings'.
    if (item.kind !== 'passing' || item.refill) continue;
    const own = byBike.get(item.value.number);
    if (!own) continue;
    own.seqs.push(item.seq);
    own.passings.push(item.value);
  }
  return {
    id: given.id, event, name: given.name ?? snapshot.race.name, type, timed, durationMs, preStartMs: given.preStartMs ?? 0,
    flagMs, endMs, items, at: items.map((item) => item.at), byBike, startEpochMs: given.startEpochMs ?? 1754188200000,
    messageRetentionMs: given.messageRetentionMs ?? 600000,
  };
}

// The bikes' summaries with everything published up to `seq`, in standings order.
function summaries(session, seq) {
  const rows = [];
  for (const [number, own] of session.byBike) {
    const count = lowerBound(own.seqs, seq);
    const done = own.passings.slice(0, count);
    const last = done[done.length - 1] ?? null;
    const laps = done.reduce((most, p) => Math.max(most, p.lap), 0);
    const timedLaps = done.filter((p) => p.lap > 1 && p.lap_time_ms > 0).map((p) => p.lap_time_ms);
    const best = timedLaps.length ? Math.min(...timedLaps) : null;
    // The stop counter rises late: with the bike's next passing after its pit-in.
    const pits = done.filter((p, i) => p.pit_in_passing && i < done.length - 1).length;
    const crossing = new Map(done.map((p) => [p.lap, p.race_time_ms]));
    rows.push({ number, own, last, laps, best, pits, crossing, lastRace: last?.race_time_ms ?? Infinity });
  }
  if (session.timed) rows.sort((a, b) => (a.best ?? Infinity) - (b.best ?? Infinity));
  else rows.sort((a, b) => b.laps - a.laps || a.lastRace - b.lastRace);
  const leader = rows[0];
  const inClass = new Map();
  return rows.map((row, index) => {
    const { bike } = row.own;
    const catPos = (inClass.get(bike.cat) ?? 0) + 1;
    inClass.set(bike.cat, catPos);
    let gapMs = null;
    let gapLaps = null;
    if (index > 0 && session.timed && row.best !== null && leader.best !== null) gapMs = row.best - leader.best;
    else if (index > 0 && !session.timed && row.last) {
      if (row.laps < leader.laps) gapLaps = leader.laps - row.laps;
      else if (leader.crossing.has(row.laps)) gapMs = row.lastRace - leader.crossing.get(row.laps);
    }
    return {
      number: row.number, team: bike.team, brand: bike.brand, category: bike.cat, riders: bike.drivers,
      current_rider: row.last?.rider ?? null, tyres: bike.tires, position: index + 1, category_position: catPos,
      gap_first_ms: gapMs, gap_first_laps: gapLaps, laps: row.laps, total_pit_stop: row.pits,
      best_lap_ms: row.best, last_lap_ms: row.last?.lap_time_ms ?? null, stint: row.last?.stint ?? null,
      stint_laps: row.last?.stint_lap ?? null, last_race_time_ms: row.last?.race_time_ms ?? null,
      last_passing_epoch_ms: row.last?.race_time_ms === null || !row.last ? null : session.startEpochMs + row.last.race_time_ms,
    };
  });
}

// The laps in progress at `raceNow`: crossed sectors, and for the others the previous
// lap's times, as the timing shows them.
function partials(session, seq, raceNow) {
  const result = [];
  for (const own of session.byBike.values()) {
    const count = lowerBound(own.seqs, seq);
    const next = own.passings[count];
    const previous = own.passings[count - 1];
    if (!next || next.lap < 1 || next.lap_time_ms === null || next.race_time_ms === null) continue;
    const start = next.race_time_ms - next.lap_time_ms;
    const inLap = raceNow - start;
    if (inLap <= 0) continue;
    const sectors = [];
    let sum = 0;
    let crossed = 0;
    for (let i = 0; i < 4; i += 1) {
      const time = next.sectors_ms[i];
      if (time !== null && sum + time <= inLap && crossed === i) {
        sum += time;
        crossed += 1;
        sectors.push(time);
      } else sectors.push(previous?.sectors_ms[i] ?? null);
    }
    if (!crossed) continue;
    result.push({ number: next.number, lap: next.lap, sectors_ms: sectors, in_lap_ms: sum, race_time_ms: start + sum });
  }
  return result;
}

export async function startTimingServer({
  events = [], key = TEST_TIMING_KEY, host = configuredTimingHost(), tls = true, speed = 1, startRaceMs = 0,
  now = () => performance.now(), epochNow = () => Date.now(), pageSize = 4000,
} = {}) {
  const catalogue = events.map((event) => ({
    ...event, sessions: event.sessions.map((given) => prepareSession(given, event)),
  }));
  const sessions = new Map(catalogue.flatMap((event) => event.sessions.map((session) => [session.id, session])));
  const faults = { slowMs: 0, status: 0, drop: false, hang: false, keyStatus: 0, duplicates: false, answerFor: null };
  const requests = [];
  const hanging = new Set();
  const clock = { base: startRaceMs, at: now(), speed, paused: false };
  let inFlight = 0;
  let maxInFlight = 0;

  const raceTime = () => (clock.paused ? clock.base : clock.base + (now() - clock.at) * clock.speed);
  const setRaceTime = (value) => {
    clock.base = value;
    clock.at = now();
  };

  function timing(session, since) {
    const T = raceTime();
    const head = lowerBound(session.at, T);
    const from = Math.min(since, head);
    const to = Math.min(head, from + pageSize);
    const page = session.items.slice(from, to);
    let passings = page.filter((item) => item.kind === 'passing').map((item) => item.value);
    const oldest = T - session.messageRetentionMs;
    const kept = (kind) => page.filter((item) => item.kind === kind && item.at >= oldest).map((item) => item.value);
    // All entries in a first page, afterwards those whose summary changed.
    const standings = summaries(session, to);
    const before = from === 0 ? null : new Map(summaries(session, from).map((entry) => [entry.number, JSON.stringify(entry)]));
    let entries = before ? standings.filter((entry) => before.get(entry.number) !== JSON.stringify(entry)) : standings;
    if (faults.duplicates) {
      const again = session.items.slice(Math.max(0, from - 3), from).filter((item) => item.kind === 'passing').map((item) => item.value);
      passings = [...again, ...passings, ...passings];
      entries = [...entries, ...entries];
    }
    const currentFlag = session.items.filter((item) => item.kind === 'flag' && item.at <= T).at(-1)?.value.flag ?? null;
    const finished = T >= session.endMs;
    const raceNow = Math.max(0, Math.min(T, session.endMs));
    const elapsed = raceNow + session.preStartMs;
    return {
      session: {
        id: faults.answerFor ?? session.id, event_id: session.event.id, name: session.name, type: session.type,
        status: finished ? 'finished' : T < 0 ? 'scheduled' : 'running', event_name: session.event.name, circuit: session.event.circuit,
      },
      server_time: new Date(epochNow()).toISOString(),
      clock: {
        race_time_ms: Math.round(raceNow), elapsed_ms: Math.round(elapsed),
        remaining_ms: finished ? 0 : Math.max(0, Math.round(session.durationMs - raceNow)), running: !finished && T >= 0 && raceNow < session.durationMs,
      },
      flag: currentFlag,
      leader_lap: standings[0]?.laps ?? 0,
      entries,
      passings,
      sectors: to === head ? partials(session, to, T) : [],
      messages: kept('message'),
      flags: kept('flag'),
      cursor: String(to),
      more: to < head,
    };
  }

  function answer(response, status, value) {
    response.writeHead(status, {
      'content-type': 'application/json; charset=utf-8', 'access-control-allow-origin': '*', 'cache-control': 'no-store',
    });
    response.end(JSON.stringify(value));
  }

  function route(url) {
    let match = /^\/v1\/events$/.exec(url.pathname);
    if (match) return () => ({ events: catalogue.map(({ id, name, circuit }) => ({ id, name, circuit })) });
    match = /^\/v1\/events\/([^/]+)\/sessions$/.exec(url.pathname);
    if (match) {
      const event = catalogue.find((item) => item.id === decodeURIComponent(match[1]));
      if (!event) return null;
      return () => ({
        sessions: event.sessions.map((session) => ({
          id: session.id, name: session.name, type: session.type, status: raceTime() >= session.endMs ? 'finished' : 'running',
        })),
      });
    }
    match = /^\/v1\/sessions\/([^/]+)\/timing$/.exec(url.pathname);
    if (match) {
      const session = sessions.get(decodeURIComponent(match[1]));
      if (!session) return null;
      const since = url.searchParams.has('since') ? Number(url.searchParams.get('since')) : 0;
      if (!Number.isInteger(since) || since < 0) return 'bad cursor';
      return { timing: () => timing(session, since) };
    }
    return null;
  }

  async function handle(request, response) {
    const url = new URL(request.url, 'https://stand-in');
    const record = { method: request.method, path: url.pathname, search: url.search, key: request.headers['x-api-key'] ?? null, origin: request.headers.origin ?? null };
    requests.push(record);
    if (request.method === 'OPTIONS') {
      response.writeHead(204, {
        'access-control-allow-origin': '*', 'access-control-allow-methods': 'GET',
        'access-control-allow-headers': 'accept, x-api-key', 'access-control-max-age': '600',
      });
      response.end();
      return;
    }
    if (request.method !== 'GET') return answer(response, 405, { error: 'GET seulement' });
    const found = route(url);
    if (found === null) return answer(response, 404, { error: 'Inconnu' });
    if (found === 'bad cursor') return answer(response, 400, { error: 'Curseur invalide' });
    const isTiming = typeof found === 'object';
    if (isTiming) {
      inFlight += 1;
      maxInFlight = Math.max(maxInFlight, inFlight);
      response.on('close', () => { inFlight -= 1; });
    }
    if (faults.keyStatus) return answer(response, faults.keyStatus, { error: 'Clé refusée' });
    if (record.key !== key) return answer(response, 401, { error: 'Clé inconnue' });
    if (faults.hang) {
      hanging.add(response);
      response.on('close', () => hanging.delete(response));
      return undefined;
    }
    if (faults.drop) {
      request.socket.destroy();
      return undefined;
    }
    if (faults.slowMs) await new Promise((resolve) => setTimeout(resolve, faults.slowMs));
    if (isTiming && faults.status) return answer(response, faults.status, { error: 'Erreur du serveur' });
    return answer(response, 200, isTiming ? found.timing() : found());
  }

  const certificate = tls ? testCertificate(host) : null;
  const server = tls
    ? https.createServer({ key: certificate.keyPem, cert: `${certificate.certPem}${certificate.caPem}` }, handle)
    : http.createServer(handle);
  // Clients leave their connections open between polls; close() must not wait for them.
  const sockets = new Set();
  server.on(tls ? 'secureConnection' : 'connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();

  const proxy = await startTunnelProxy({ host, server, open: () => tls });

  return {
    host,
    port,
    // What the page uses: the configured host over TLS, or the plain address.
    origin: tls ? `https://${host}` : `http://127.0.0.1:${port}`,
    proxy: proxy.address,
    certificate,
    requests,
    refused: proxy.refused,
    faults,
    timingRequests: () => requests.filter((r) => r.method === 'GET' && r.path.endsWith('/timing')),
    maxInFlight: () => maxInFlight,
    raceTime,
    setRaceTime,
    pause() {
      clock.base = raceTime();
      clock.paused = true;
    },
    resume() {
      clock.paused = false;
      clock.at = now();
    },
    // The cursor that holds everything a session has published by now.
    head: (id) => String(lowerBound(sessions.get(id).at, raceTime())),
    // The flag and the end of a session, in race milliseconds, for tests to aim at.
    session: (id) => {
      const session = sessions.get(id);
      return { flagMs: session.flagMs, endMs: session.endMs, durationMs: session.durationMs };
    },
    // Ends every hanging request and every connection, then both servers.
    async close() {
      for (const response of hanging) response.destroy();
      for (const socket of sockets) socket.destroy();
      await Promise.all([new Promise((resolve) => server.close(resolve)), proxy.close()]);
    },
  };
}
