// Team mode's pure side: the workstation name, the live channel's messages read as
// data, the reconnection delays, and the parts stock shared as movements.
//
// The stock is shared movement by movement, never as a whole document: two stations
// that each take a part out at the same moment both keep their withdrawal, where two
// whole copies would have one overwrite the other. A movement carries its own id, so
// one that arrives twice (a reconnection, a relay, the file already holding it) is
// applied once; it changes a quantity by its delta, never below 0. Each station's
// "stock.json" stays its own: a server copy that is empty or has expired brings no
// movement and so changes nothing.
import { MAX_MOVEMENTS, MAX_QUANTITY, wholeCount } from './stock.js';

export const STATION_MAX = 40;
export const RETENTION_MS = 7 * 24 * 3600 * 1000;
// At most this many movements in one stock message (a reconnection sends those the
// server lacks in batches).
export const MOVEMENTS_PER_MESSAGE = 200;
export const MAX_MESSAGE_CHARS = 1_000_000;
const MAX_PRESENCE = 50;
const MAX_DELAY_MS = 60_000;

// The live channel's close codes for a refused credential and a malformed message:
// trying again with the same settings would be refused again.
export const CLOSE_REFUSED = 4401;
export const CLOSE_MALFORMED = 4400;

const CONTROL = /[\u0000-\u001f\u007f]/;
const idOf = (value) => (typeof value === 'string' && /^[A-Za-z0-9_-]{1,40}$/.test(value) ? value : null);
const textOf = (value, max) => (typeof value === 'string' ? value.slice(0, max) : '');
const record = () => Object.create(null);

// A typed workstation name: 1 to 40 characters once trimmed, one line; null otherwise.
export function readStationName(typed) {
  if (typeof typed !== 'string') return null;
  const name = typed.trim();
  return name.length >= 1 && name.length <= STATION_MAX && !CONTROL.test(name) ? name : null;
}

// The wait before the next attempt to connect: doubling from 1 s to one minute, with a
// random part so that a team's stations do not all come back at the same instant.
export function reconnectDelay(attempt, random = Math.random) {
  const base = Math.min(MAX_DELAY_MS, 1000 * 2 ** Math.max(0, Math.min(attempt, 10)));
  return Math.round(base / 2 + (base / 2) * random());
}

// ---- movements on the wire ---------------------------------------------------------------------

// A movement of this station's stock as it is shared: the part is named by its id and
// its reference (stations that began from different files match parts by reference).
export function sharedMovement(movement, item) {
  return {
    id: movement.id, item: movement.itemId, reference: item?.reference ?? '', designation: item?.designation ?? '',
    delta: movement.kind === 'in' ? movement.quantity : -movement.quantity,
    bike: movement.bike, event: movement.event, note: movement.note, at: movement.at,
  };
}

// A movement received from the server, or null when it is not one.
export function readSharedMovement(raw) {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
  const id = idOf(raw.id);
  const item = idOf(raw.item);
  const size = Number.isInteger(raw.delta) ? Math.abs(raw.delta) : 0;
  if (!id || !item || size === 0 || size > MAX_QUANTITY || !Number.isFinite(raw.at) || raw.at < 0) return null;
  const movement = record();
  Object.assign(movement, {
    id, item, reference: textOf(raw.reference, 60), designation: textOf(raw.designation, 120), delta: raw.delta,
    bike: textOf(raw.bike, 20), event: textOf(raw.event, 120), note: textOf(raw.note, 300), at: raw.at,
    from: textOf(raw.from, STATION_MAX), serverTime: typeof raw.serverTime === 'string' ? Date.parse(raw.serverTime) || 0 : 0,
  });
  return movement;
}

function readMovements(list) {
  if (!Array.isArray(list) || list.length > MAX_MOVEMENTS) return null;
  const movements = [];
  for (const raw of list) {
    const movement = readSharedMovement(raw);
    if (movement) movements.push(movement);
  }
  return movements;
}

function readPresence(list) {
  if (!Array.isArray(list)) return null;
  const presence = [];
  for (const raw of list.slice(0, MAX_PRESENCE)) {
    const workstation = readStationName(raw?.workstation);
    if (workstation) presence.push({ workstation, state: raw.state === 'away' ? 'away' : 'online' });
  }
  return presence;
}

// One message of the live channel (its text), or null for anything this page does not
// take: not JSON, too long, an unknown type, a field of the wrong shape. Only the
// fields read here reach the page, in objects without a prototype.
export function readTeamMessage(text) {
  if (typeof text !== 'string' || text.length > MAX_MESSAGE_CHARS) return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const message = record();
  if (value.type === 'welcome') {
    const presence = readPresence(value.presence ?? []);
    const movements = readMovements(value.movements ?? []);
    if (!presence || !movements) return null;
    return Object.assign(message, { type: 'welcome', presence, movements });
  }
  if (value.type === 'presence') {
    const presence = readPresence(value.presence);
    return presence ? Object.assign(message, { type: 'presence', presence }) : null;
  }
  if (value.type === 'stock') {
    const from = textOf(value.from, STATION_MAX);
    const movements = readMovements(Array.isArray(value.movements) ? value.movements.map((raw) => (raw && typeof raw === 'object' ? { ...raw, from } : raw)) : null);
    return movements ? Object.assign(message, { type: 'stock', movements }) : null;
  }
  if (value.type === 'error') return Object.assign(message, { type: 'error', error: textOf(value.error, 300) });
  return null;
}

// ---- merging into the stock --------------------------------------------------------------------

const sameReference = (a, b) => a !== '' && a.trim().toLowerCase() === b.trim().toLowerCase();

// Applies the movements of other stations to this station's stock. Gives {stock,
// applied, unknown}: stock is the same document when nothing new came (nothing to
// save), unknown the movements whose part this stock does not hold (left aside, and
// never applied later: a part made afterwards starts from what was counted on the shelf).
// Every movement dealt with is kept by id in `shared` for the server's retention.
export function mergeSharedMovements(stock, movements, { now = Date.now() } = {}) {
  const known = new Set([...stock.movements, ...(stock.shared ?? [])].map((movement) => movement.id));
  let items = stock.items;
  const added = [];
  const unknown = [];
  const dealt = [];
  for (const movement of movements) {
    if (known.has(movement.id)) continue;
    known.add(movement.id);
    dealt.push({ id: movement.id, at: movement.at });
    const index = items.findIndex((item) => item.id === movement.item);
    const at = index >= 0 ? index : items.findIndex((item) => sameReference(item.reference, movement.reference));
    if (at < 0) {
      unknown.push(movement);
      continue;
    }
    const item = items[at];
    const moved = movement.delta > 0 ? Math.min(movement.delta, MAX_QUANTITY - item.quantity) : Math.min(-movement.delta, item.quantity);
    const quantity = item.quantity + (movement.delta > 0 ? moved : -moved);
    if (quantity !== item.quantity) items = items.map((entry, i) => (i === at ? { ...entry, quantity } : entry));
    // Recorded even when nothing was left to take, so that it is never applied later.
    added.push({
      id: movement.id, itemId: item.id, kind: movement.delta > 0 ? 'in' : 'out', quantity: moved, bike: movement.bike,
      event: movement.event, note: movement.note, at: movement.at, station: movement.from || '?', remote: true,
    });
  }
  if (!dealt.length) return { stock, applied: 0, unknown };
  // A day past the retention: what the server still hands out is always known here.
  const shared = [...(stock.shared ?? []), ...dealt].filter((entry) => now - entry.at <= RETENTION_MS + 24 * 3600 * 1000).slice(-MAX_MOVEMENTS);
  const next = { ...stock, items, shared };
  if (added.length) next.movements = [...stock.movements, ...added].slice(-MAX_MOVEMENTS);
  return { stock: next, applied: added.length, unknown };
}

// This station's movements that the server does not hold: those made here in team mode
// (they name the station) within the server's retention, and not yet known to it.
export function movementsToShare(stock, knownIds, { now = Date.now() } = {}) {
  const shared = [];
  for (const movement of stock.movements) {
    if (movement.remote || !movement.station || knownIds.has(movement.id) || now - movement.at > RETENTION_MS) continue;
    if (wholeCount(movement.quantity) === null || movement.quantity === 0) continue;
    shared.push(sharedMovement(movement, stock.items.find((item) => item.id === movement.itemId)));
  }
  return shared;
}
