// Team mode's connection to the maker's server: the session over HTTPS, then the live
// channel, whose first message says hello with the team credential (the one place it
// travels besides the session's Authorization header: never in an address), then
// presence and the stock's movements both ways. A dropped channel comes back after a
// growing wait; a refused credential or name waits for the settings to change.
//
// Injected: request (makerRequest's form), openSocket(url) (a WebSocket), setTimer /
// clearTimer, random, now; stock: {current(), receive(movements), onChange(listener)};
// onStatus(status) after each change of {phase, presence, error}.
import { makerSocketUrl } from '../core/maker.js';
import {
  CLOSE_MALFORMED, CLOSE_REFUSED, MOVEMENTS_PER_MESSAGE, movementsToShare, readTeamMessage, reconnectDelay,
} from '../logic/team.js';

// phase: 'off' (team mode off), 'incomplete' (no name or no credential), 'connecting',
// 'online', 'waiting' (a new attempt after retryMs), 'refused' (until the settings change).
export function createTeamClient({
  request, openSocket, stock, onStatus = () => {},
  setTimer = (run, ms) => setTimeout(run, ms), clearTimer = (timer) => clearTimeout(timer),
  random = Math.random, now = () => Date.now(),
}) {
  let settings = null;
  let generation = 0;
  let socket = null;
  let timer = null;
  let attempt = 0;
  let away = false;
  // The ids of the movements the server holds: ours are sent once, theirs never back.
  let known = new Set();
  let status = { phase: 'off', presence: [], error: '', retryMs: 0 };

  const tell = (change) => {
    status = { ...status, ...change };
    onStatus(status);
  };

  function send(message) {
    if (socket && socket.readyState === 1) socket.send(JSON.stringify(message));
  }

  function stop() {
    generation += 1;
    if (timer !== null) clearTimer(timer);
    timer = null;
    if (socket) {
      const old = socket;
      socket = null;
      try {
        old.close(1000);
      } catch {
        // Already closing.
      }
    }
    known = new Set();
  }

  function retry(error) {
    const ms = reconnectDelay(attempt, random);
    attempt += 1;
    const mine = generation;
    timer = setTimer(() => {
      timer = null;
      if (mine === generation) connect();
    }, ms);
    tell({ phase: 'waiting', presence: [], error, retryMs: ms });
  }

  function shareOwn() {
    const current = stock.current();
    if (status.phase !== 'online' || !current) return;
    const list = movementsToShare(current, known, { now: now() });
    for (let i = 0; i < list.length; i += MOVEMENTS_PER_MESSAGE) {
      const movements = list.slice(i, i + MOVEMENTS_PER_MESSAGE);
      send({ type: 'stock', movements });
      for (const movement of movements) known.add(movement.id);
    }
  }

  function receive(text) {
    const message = readTeamMessage(typeof text === 'string' ? text : '');
    if (!message) return;
    if (message.type === 'welcome') {
      attempt = 0;
      known = new Set(message.movements.map((movement) => movement.id));
      tell({ phase: 'online', presence: message.presence, error: '', retryMs: 0 });
      if (away) send({ type: 'presence', state: 'away' });
      stock.receive(message.movements);
      shareOwn();
    } else if (message.type === 'presence') {
      tell({ presence: message.presence });
    } else if (message.type === 'stock') {
      for (const movement of message.movements) known.add(movement.id);
      stock.receive(message.movements);
    } else if (message.type === 'error') {
      tell({ error: message.error });
    }
  }

  async function connect() {
    const mine = generation;
    const { credential, station } = settings;
    tell({ phase: 'connecting', error: '' });
    try {
      await request('/team/v1/session', { method: 'POST', body: { workstation: station }, credential });
    } catch (error) {
      if (mine !== generation) return;
      if (error?.status === 401 || error?.status === 403 || error?.status === 400) {
        tell({ phase: 'refused', presence: [], error: String(error.message) });
        return;
      }
      retry(String(error?.message ?? error));
      return;
    }
    if (mine !== generation) return;
    let opened;
    try {
      opened = openSocket(makerSocketUrl('/team/v1/live'));
    } catch (error) {
      retry(String(error?.message ?? error));
      return;
    }
    socket = opened;
    opened.onopen = () => {
      if (socket === opened) opened.send(JSON.stringify({ type: 'hello', credential, workstation: station }));
    };
    opened.onmessage = (event) => {
      if (socket === opened) receive(event.data);
    };
    opened.onclose = (event) => {
      if (socket !== opened) return;
      socket = null;
      if (event.code === CLOSE_REFUSED || event.code === CLOSE_MALFORMED) {
        tell({ phase: 'refused', presence: [], error: event.code === CLOSE_REFUSED ? 'credential' : 'malformed' });
        return;
      }
      retry('');
    };
  }

  stock.onChange(() => shareOwn());

  return {
    status: () => status,
    // Team mode switched, or its name or credential changed: starts again from nothing.
    configure({ enabled, credential, station }) {
      stop();
      attempt = 0;
      settings = enabled && credential && station ? { credential, station } : null;
      if (!enabled) return tell({ phase: 'off', presence: [], error: '', retryMs: 0 });
      if (!settings) return tell({ phase: 'incomplete', presence: [], error: station ? 'credential' : 'station', retryMs: 0 });
      return connect();
    },
    // The window hidden or shown again: the team sees this station away or online.
    setAway(hidden) {
      if (away === Boolean(hidden)) return;
      away = Boolean(hidden);
      if (status.phase === 'online') send({ type: 'presence', state: away ? 'away' : 'online' });
    },
    stop() {
      stop();
      tell({ phase: 'off', presence: [], error: '', retryMs: 0 });
    },
  };
}
