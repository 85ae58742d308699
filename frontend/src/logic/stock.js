// The parts stock: one JSON document (the content of "stock.json") with the inventory,
// the movements, the garage's three bays, the maintenance intervals and the history.
// Pure: the stock feature renders it and saves it; this module reads, checks and
// changes it, always giving a new document.
//
// Every document that comes from outside (the file, an import, a team-mate's copy) goes
// through readStock: only known fields, texts cut to their length, quantities and
// thresholds non-negative integers; a record that cannot be read is left out and counted.

export const STOCK_FORMAT = 'qiro-vantor-stock';
export const STOCK_VERSION = 1;
export const BAY_COUNT = 3;
export const SLOT_COUNT = 10;
export const MAX_ITEMS = 2000;
export const MAX_MOVEMENTS = 20000;
export const MAX_HISTORY = 20000;
export const MAX_QUANTITY = 1_000_000;
export const MAX_KM = 10_000_000;

// The kinds of part, each with its icon; the maintenance intervals are kept per kind.
export const CATEGORIES = Object.freeze([
  ['engine', '⚙'], ['tyre', '◎'], ['brake', '⛔'], ['chain', '⛓'], ['suspension', '⇅'],
  ['bodywork', '▱'], ['electronics', 'ϟ'], ['fuel', '⛽'], ['other', '•'],
].map(([id, icon]) => Object.freeze({ id, icon })));
const CATEGORY_IDS = new Set(CATEGORIES.map((category) => category.id));

// The ten slots of a bike, in its two columns.
export const SLOTS = Object.freeze(['engine', 'gearbox', 'front_tyre', 'rear_tyre', 'front_brake', 'rear_brake', 'chain', 'fork', 'shock', 'electronics']);

const TEXT_LIMITS = { reference: 60, designation: 120, category: 20, location: 80, note: 300, bike: 20, event: 120, name: 60, subtitle: 120, label: 160 };

const text = (value, field) => (typeof value === 'string' ? value.slice(0, TEXT_LIMITS[field] ?? 200) : typeof value === 'number' && Number.isFinite(value) ? String(value).slice(0, TEXT_LIMITS[field] ?? 200) : '');

// A quantity or threshold: a whole number from 0 up; anything else is not one.
export function wholeCount(value, max = MAX_QUANTITY) {
  return Number.isInteger(value) && value >= 0 && value <= max ? value : null;
}

// A typed figure ("12", " 3 "): a whole number from 0 up, or null.
export function parseCount(typed, max = MAX_QUANTITY) {
  const trimmed = String(typed ?? '').trim();
  if (!/^\d+$/.test(trimmed)) return null;
  return wholeCount(Number(trimmed), max);
}

const finiteTime = (value) => (Number.isFinite(value) && value >= 0 ? value : 0);
const idOf = (value) => (typeof value === 'string' && /^[A-Za-z0-9_-]{1,40}$/.test(value) ? value : null);

export function emptyStock() {
  return {
    format: STOCK_FORMAT,
    version: STOCK_VERSION,
    items: [],
    movements: [],
    garage: { myBike: 0, kmPerLap: null, bays: Array.from({ length: BAY_COUNT }, (_, i) => emptyBay(i)) },
    intervals: {},
    history: [],
    // Team mode: the ids of the shared movements this station has already dealt with
    // ({id, at}), applied or left aside, and of its own shared ones whose part was
    // deleted: the server hands the last 7 days again at every connection.
    shared: [],
  };
}

function emptyBay(index) {
  return { number: '', name: `Moto ${index + 1}`, subtitle: '', odometer: 0, applied: null, slots: SLOTS.map(() => null) };
}

function readItem(raw) {
  if (!raw || typeof raw !== 'object') return null;
  const id = idOf(raw.id);
  const quantity = wholeCount(raw.quantity);
  const threshold = raw.threshold === null || raw.threshold === undefined ? null : wholeCount(raw.threshold);
  if (!id || quantity === null || (threshold === null && raw.threshold !== null && raw.threshold !== undefined)) return null;
  const category = CATEGORY_IDS.has(raw.category) ? raw.category : 'other';
  return { id, reference: text(raw.reference, 'reference'), designation: text(raw.designation, 'designation'), category, location: text(raw.location, 'location'), quantity, threshold };
}

function readMovement(raw, items) {
  if (!raw || typeof raw !== 'object') return null;
  const id = idOf(raw.id);
  const quantity = wholeCount(raw.quantity);
  // A team-mate's movement is kept even when it found nothing left to take here: its id
  // is what keeps it from being applied a second time.
  const remote = raw.remote === true;
  if (!id || !items.has(raw.itemId) || (raw.kind !== 'in' && raw.kind !== 'out') || quantity === null || (quantity === 0 && !remote)) return null;
  const movement = { id, itemId: raw.itemId, kind: raw.kind, quantity, bike: text(raw.bike, 'bike'), event: text(raw.event, 'event'), note: text(raw.note, 'note'), at: finiteTime(raw.at), station: text(raw.station, 'name') };
  if (remote) movement.remote = true;
  return movement;
}

function readSlot(raw, items) {
  if (!raw || typeof raw !== 'object' || !items.has(raw.itemId)) return null;
  const km = Number.isFinite(raw.km) && raw.km >= 0 && raw.km <= MAX_KM ? raw.km : 0;
  return { itemId: raw.itemId, km };
}

function readBay(raw, index, items) {
  const bay = emptyBay(index);
  if (!raw || typeof raw !== 'object') return bay;
  bay.number = text(raw.number, 'bike');
  bay.name = text(raw.name, 'name') || bay.name;
  bay.subtitle = text(raw.subtitle, 'subtitle');
  bay.odometer = Number.isFinite(raw.odometer) && raw.odometer >= 0 && raw.odometer <= MAX_KM ? raw.odometer : 0;
  if (raw.applied && typeof raw.applied === 'object' && typeof raw.applied.session === 'string' && wholeCount(raw.applied.laps) !== null) {
    bay.applied = { session: raw.applied.session.slice(0, 200), laps: raw.applied.laps };
  }
  const slots = Array.isArray(raw.slots) ? raw.slots : [];
  bay.slots = SLOTS.map((_, i) => readSlot(slots[i], items));
  return bay;
}

function readHistory(raw) {
  if (!raw || typeof raw !== 'object' || !['mount', 'remove', 'swap', 'km'].includes(raw.kind)) return null;
  const bay = wholeCount(raw.bay, BAY_COUNT - 1);
  if (bay === null) return null;
  const km = Number.isFinite(raw.km) && raw.km >= 0 && raw.km <= MAX_KM ? raw.km : 0;
  return { kind: raw.kind, bay, bike: text(raw.bike, 'bike'), label: text(raw.label, 'label'), km, at: finiteTime(raw.at) };
}

// value: a parsed JSON value from anywhere. Gives {stock, dropped} (dropped: how many
// records were left out), or {error} for what is not a stock document at all.
export function readStock(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value) || value.format !== STOCK_FORMAT) {
    return { error: "Ce fichier n'est pas un stock Qiro Vantor." };
  }
  if (!Number.isInteger(value.version) || value.version > STOCK_VERSION) {
    return { error: 'Ce stock vient d\u2019une version plus récente du programme.' };
  }
  let dropped = 0;
  const keep = (list, read, max) => {
    const kept = [];
    for (const raw of Array.isArray(list) ? list : []) {
      const record = kept.length < max ? read(raw) : null;
      if (record) kept.push(record);
      else dropped += 1;
    }
    return kept;
  };
  const seen = new Set();
  const items = keep(value.items, (raw) => {
    const item = readItem(raw);
    if (!item || seen.has(item.id)) return null;
    seen.add(item.id);
    return item;
  }, MAX_ITEMS);
  const known = new Set(items.map((item) => item.id));
  const movements = keep(value.movements, (raw) => readMovement(raw, known), MAX_MOVEMENTS);
  const garage = value.garage && typeof value.garage === 'object' ? value.garage : {};
  const bays = Array.isArray(garage.bays) ? garage.bays : [];
  const stock = emptyStock();
  stock.items = items;
  stock.movements = movements;
  stock.garage = {
    myBike: wholeCount(garage.myBike, BAY_COUNT - 1) ?? 0,
    kmPerLap: Number.isFinite(garage.kmPerLap) && garage.kmPerLap > 0 && garage.kmPerLap <= 100 ? garage.kmPerLap : null,
    bays: Array.from({ length: BAY_COUNT }, (_, i) => readBay(bays[i], i, known)),
  };
  // A part is mounted in one slot at most.
  const mounted = new Set();
  for (const bay of stock.garage.bays) {
    bay.slots = bay.slots.map((slot) => {
      if (!slot || mounted.has(slot.itemId)) return null;
      mounted.add(slot.itemId);
      return slot;
    });
  }
  const intervals = value.intervals && typeof value.intervals === 'object' ? value.intervals : {};
  for (const category of CATEGORY_IDS) {
    const km = wholeCount(intervals[category], MAX_KM);
    if (km) stock.intervals[category] = km;
  }
  stock.history = keep(value.history, readHistory, MAX_HISTORY);
  stock.shared = keep(value.shared, (raw) => {
    const id = idOf(raw?.id);
    return id ? { id, at: finiteTime(raw.at) } : null;
  }, MAX_MOVEMENTS);
  return { stock, dropped };
}

// ---- the inventory --------------------------------------------------------------------------

// An item is short when it has a threshold and fewer units than it; an unset threshold
// never counts, and the threshold itself is enough.
export function isShort(item) {
  return item.threshold !== null && item.quantity < item.threshold;
}

export function shortCount(stock) {
  return stock.items.reduce((count, item) => count + (isShort(item) ? 1 : 0), 0);
}

let counter = 0;
export function newId(now = Date.now()) {
  counter = (counter + 1) % 1e6;
  return `${now.toString(36)}${counter.toString(36)}${Math.floor(Math.random() * 1e6).toString(36)}`.slice(0, 40);
}

// fields: {reference, designation, category, location, quantity, threshold} as typed;
// gives {stock} or {error} (a French sentence naming the field).
export function saveItem(stock, fields, { id = null, now = Date.now() } = {}) {
  const quantity = parseCount(fields.quantity);
  if (quantity === null) return { error: 'La quantité doit être un nombre entier positif ou nul.' };
  const typedThreshold = String(fields.threshold ?? '').trim();
  const threshold = typedThreshold === '' ? null : parseCount(typedThreshold);
  if (threshold === null && typedThreshold !== '') return { error: 'Le seuil d\u2019alerte doit être un nombre entier positif ou nul, ou vide.' };
  const reference = text(fields.reference, 'reference').trim();
  const designation = text(fields.designation, 'designation').trim();
  if (!reference && !designation) return { error: 'Indiquez au moins une référence ou une désignation.' };
  const item = { id: id ?? newId(now), reference, designation, category: CATEGORY_IDS.has(fields.category) ? fields.category : 'other', location: text(fields.location, 'location').trim(), quantity, threshold };
  if (!id && stock.items.length >= MAX_ITEMS) return { error: 'Le stock est plein.' };
  const items = id ? stock.items.map((old) => (old.id === id ? item : old)) : [...stock.items, item];
  return { stock: { ...stock, items } };
}

export function removeItem(stock, id) {
  const bays = stock.garage.bays.map((bay) => ({ ...bay, slots: bay.slots.map((slot) => (slot?.itemId === id ? null : slot)) }));
  // The part's team movements stay known by id, so a part made again under the same
  // reference never takes them a second time.
  const gone = stock.movements.filter((movement) => movement.itemId === id && (movement.remote || movement.station));
  const shared = [...(stock.shared ?? []), ...gone.map((movement) => ({ id: movement.id, at: movement.at }))].slice(-MAX_MOVEMENTS);
  return { ...stock, items: stock.items.filter((item) => item.id !== id), movements: stock.movements.filter((movement) => movement.itemId !== id), garage: { ...stock.garage, bays }, shared };
}

// "＋" and "−": one unit in or out. A withdrawal goes to a bike and the current event,
// with an optional note; at 0 "−" does nothing.
export function moveStock(stock, itemId, kind, { quantity = 1, bike = '', event = '', note = '', now = Date.now(), station = '' } = {}) {
  const item = stock.items.find((entry) => entry.id === itemId);
  const count = wholeCount(quantity);
  if (!item || !count) return stock;
  const moved = kind === 'out' ? Math.min(count, item.quantity) : Math.min(count, MAX_QUANTITY - item.quantity);
  if (moved === 0 || (kind !== 'in' && kind !== 'out')) return stock;
  const next = { ...item, quantity: item.quantity + (kind === 'in' ? moved : -moved) };
  const movement = { id: newId(now), itemId, kind, quantity: moved, bike: text(bike, 'bike'), event: text(event, 'event'), note: text(note, 'note'), at: now, station: text(station, 'name') };
  return { ...stock, items: stock.items.map((entry) => (entry === item ? next : entry)), movements: [...stock.movements, movement].slice(-MAX_MOVEMENTS) };
}

// The movements, latest first, of one bike ('' for all).
export function movementsOf(stock, bike = '') {
  const list = bike ? stock.movements.filter((movement) => movement.bike === bike) : stock.movements;
  return [...list].sort((a, b) => b.at - a.at);
}

// ---- the garage ------------------------------------------------------------------------------

export function isMounted(stock, itemId) {
  return stock.garage.bays.some((bay) => bay.slots.some((slot) => slot?.itemId === itemId));
}

function withBay(stock, index, change, entry) {
  const bays = stock.garage.bays.map((bay, i) => (i === index ? change(bay) : bay));
  const history = entry ? [...stock.history, entry].slice(-MAX_HISTORY) : stock.history;
  return { ...stock, garage: { ...stock.garage, bays }, history };
}

const itemLabel = (item) => [item?.designation, item?.reference].filter(Boolean).join(' · ');
const bayBike = (bay, index) => bay.number || `${index + 1}`;

// Mounts a part on a slot. A part mounted elsewhere moves (a swap): its kilometres stay
// with it. A part already in the slot goes back to the inventory.
export function mountPart(stock, bayIndex, slotIndex, itemId, { now = Date.now() } = {}) {
  const item = stock.items.find((entry) => entry.id === itemId);
  if (!item || !stock.garage.bays[bayIndex] || slotIndex < 0 || slotIndex >= SLOTS.length) return stock;
  let carried = null;
  let from = null;
  const bays = stock.garage.bays.map((bay, b) => ({ ...bay, slots: bay.slots.map((slot, s) => {
    if (slot?.itemId !== itemId) return slot;
    carried = slot;
    from = b;
    return null;
  }) }));
  const moved = { ...stock, garage: { ...stock.garage, bays } };
  const bay = moved.garage.bays[bayIndex];
  const kind = carried && from !== bayIndex ? 'swap' : 'mount';
  return withBay(moved, bayIndex, (current) => ({ ...current, slots: current.slots.map((slot, s) => (s === slotIndex ? { itemId, km: carried?.km ?? 0 } : slot)) }),
    { kind, bay: bayIndex, bike: bayBike(bay, bayIndex), label: itemLabel(item), km: carried?.km ?? 0, at: now });
}

export function unmountPart(stock, bayIndex, slotIndex, { now = Date.now() } = {}) {
  const slot = stock.garage.bays[bayIndex]?.slots[slotIndex];
  if (!slot) return stock;
  const item = stock.items.find((entry) => entry.id === slot.itemId);
  return withBay(stock, bayIndex, (bay) => ({ ...bay, slots: bay.slots.map((old, s) => (s === slotIndex ? null : old)) }),
    { kind: 'remove', bay: bayIndex, bike: bayBike(stock.garage.bays[bayIndex], bayIndex), label: itemLabel(item), km: slot.km, at: now });
}

// Kilometres the bike did: only a positive increment counts, and each mounted part
// gains it. Gives the same document for anything else.
export function addKilometres(stock, bayIndex, km, { now = Date.now(), applied = undefined } = {}) {
  const bay = stock.garage.bays[bayIndex];
  if (!bay || !Number.isFinite(km) || km <= 0 || bay.odometer + km > MAX_KM) return stock;
  const rounded = Math.round(km * 10) / 10;
  if (rounded <= 0) return stock;
  return withBay(stock, bayIndex, (current) => ({
    ...current,
    odometer: Math.round((current.odometer + rounded) * 10) / 10,
    applied: applied === undefined ? current.applied : applied,
    slots: current.slots.map((slot) => (slot ? { ...slot, km: Math.round((slot.km + rounded) * 10) / 10 } : null)),
  }), { kind: 'km', bay: bayIndex, bike: bayBike(bay, bayIndex), label: '', km: rounded, at: now });
}

// The suggested mileage of a bay: the laps its bike ran in the session since the last
// suggestion applied, times the kilometres per lap. laps: the bike's lap count in the
// session `session` (a key naming it). Applying it records the laps, so a second click
// adds nothing.
export function suggestedKilometres(stock, bayIndex, { session, laps }) {
  const bay = stock.garage.bays[bayIndex];
  const perLap = stock.garage.kmPerLap;
  if (!bay || !perLap || !session || !Number.isInteger(laps) || laps <= 0) return null;
  const done = bay.applied?.session === session ? bay.applied.laps : 0;
  const fresh = laps - done;
  return fresh > 0 ? { km: Math.round(fresh * perLap * 10) / 10, session, laps } : null;
}

export function applySuggestion(stock, bayIndex, suggestion, { now = Date.now() } = {}) {
  const current = suggestedKilometres(stock, bayIndex, suggestion ?? {});
  if (!current) return stock;
  return addKilometres(stock, bayIndex, current.km, { now, applied: { session: current.session, laps: current.laps } });
}

// How far a mounted part is through its kind's interval: null without an interval
// (unset or 0: no wear bar); the level turns amber from 75 % and red past the interval
// ("exceed" is strict: exactly the interval is still amber).
export function wearOf(stock, slot) {
  if (!slot) return null;
  const item = stock.items.find((entry) => entry.id === slot.itemId);
  const interval = item ? stock.intervals[item.category] : 0;
  if (!interval) return null;
  const ratio = slot.km / interval;
  const overdue = slot.km > interval;
  return { ratio, interval, overdue, level: overdue ? 'red' : ratio >= 0.75 ? 'amber' : 'green' };
}

// The parts past their interval, for the review bar and the dashboard's widget.
export function partsToReview(stock) {
  const list = [];
  stock.garage.bays.forEach((bay, b) => bay.slots.forEach((slot, s) => {
    const wear = wearOf(stock, slot);
    if (!wear?.overdue) return;
    const item = stock.items.find((entry) => entry.id === slot.itemId);
    list.push({ bay: b, slot: s, bike: bayBike(bay, b), name: bay.name, label: itemLabel(item), km: slot.km, interval: wear.interval });
  }));
  return list;
}

export function setMaintenanceInterval(stock, category, typed) {
  if (!CATEGORY_IDS.has(category)) return stock;
  const trimmed = String(typed ?? '').trim();
  const km = trimmed === '' ? 0 : parseCount(trimmed, MAX_KM);
  if (km === null) return stock;
  const intervals = { ...stock.intervals };
  if (km) intervals[category] = km;
  else delete intervals[category];
  return { ...stock, intervals };
}

export function historyOfBay(stock, bayIndex = null) {
  const list = bayIndex === null ? stock.history : stock.history.filter((entry) => entry.bay === bayIndex);
  return [...list].sort((a, b) => b.at - a.at);
}
