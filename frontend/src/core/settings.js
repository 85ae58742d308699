// The one registry of everything the page keeps between runs. Each stored value is
// declared once, by the feature that owns it, with its default, its validator and
// what the configuration export, the interface reset and the role profiles do with
// it. Export, import, reset and profiles walk this registry; they never know the
// features. Storage keys never change once shipped.
import { addRedactor, describeError, reportProblem } from './problems.js';
import { readStored, removeStored, writeStored } from './storage.js';
import { createStore } from './store.js';

// Raised when the stored form of some setting changes in a way older copies cannot read.
// The main window writes it into the storage (under "qv.schema") once, so a later
// edition knows which form it finds; the export carries it too.
export const SETTINGS_SCHEMA_VERSION = 1;
export const EXPORT_FORMAT = 'qiro-vantor-settings';
const SCHEMA_KEY = 'schema';

// preference: a choice of the user (exported, not reset by "Reset UI").
// layout: how the interface is arranged (reset by "Reset UI").
// secret: a key or credential: never exported, never in a profile, never shown.
// state: what the program remembers for itself (a flag, the last session): not exported.
export const SETTING_KINDS = Object.freeze(['preference', 'layout', 'secret', 'state']);

const registry = new Map();
const IGNORED_KEYS = new Set(['__proto__', 'constructor', 'prototype']);
// The delayed save of each setting that has one (a panel position saved when the
// dragging settles); a reset drops it, so an old layout is never written back.
const pendingSaves = new Map();

function acceptAll(value) {
  return value;
}

// validate(value) gives the value to keep (clamped or normalised) or undefined to refuse it.
function checked(setting, value) {
  if (value === undefined) return undefined;
  try {
    return setting.validate(value);
  } catch (error) {
    reportProblem('settings', `Réglage ${setting.key} refusé : ${describeError(error)}`);
    return undefined;
  }
}

const ABSENT = Symbol('absent');

function readInitial(setting) {
  const stored = readStored(setting.key, ABSENT);
  if (stored === ABSENT) return setting.defaultValue;
  const value = checked(setting, stored);
  if (value === undefined) {
    reportProblem('settings', `Réglage ${setting.key} hors limites, valeur par défaut reprise`);
    return setting.defaultValue;
  }
  return value;
}

function makeSetting(key, options) {
  const kind = options.kind ?? 'preference';
  if (!SETTING_KINDS.includes(kind)) throw new TypeError(`Unknown setting kind ${kind} for ${key}`);
  const setting = {
    key,
    kind,
    defaultValue: options.default ?? null,
    validate: options.validate ?? acceptAll,
    exported: kind === 'secret' ? false : (options.exported ?? kind === 'preference'),
    resettable: options.resettable ?? kind === 'layout',
    inProfile: kind === 'secret' ? false : Boolean(options.inProfile),
  };
  if (checked(setting, setting.defaultValue) === undefined) {
    throw new TypeError(`The default of setting ${key} does not pass its validator`);
  }
  const store = createStore(`setting:${key}`, readInitial(setting));
  // Whether the value held was set without being written (persist: false).
  let unwritten = false;

  return Object.assign(setting, {
    get: store.get,
    subscribe: store.subscribe,
    // Stores a new value; gives false when the validator refused it (nothing changes then).
    // The value it already has is not written again: a default stays a default.
    set(value, { persist = true } = {}) {
      const next = checked(setting, value);
      if (next === undefined) return false;
      if (JSON.stringify(next) === JSON.stringify(store.get()) && !(persist && unwritten)) return true;
      store.set(next);
      unwritten = !persist;
      if (persist) writeStored(key, next);
      return true;
    },
    reset() {
      pendingSaves.get(setting)?.cancel();
      unwritten = false;
      store.set(setting.defaultValue);
      removeStored(key);
    },
    // Another window changed the shared storage: follow it without writing anything back.
    reload() {
      unwritten = false;
      store.set(readInitial(setting));
    },
  });
}

// Declares a stored value. A second declaration of one key is a fault of the page: it is
// reported and the first declaration is kept, never overwritten.
export function defineSetting(key, options = {}) {
  if (typeof key !== 'string' || !/^[A-Za-z][A-Za-z0-9_.-]*$/.test(key)) {
    throw new TypeError(`Invalid setting key ${String(key)}`);
  }
  if (reserved(key)) throw new TypeError(`The setting key ${key} is the registry's own`);
  const existing = registry.get(key);
  if (existing) {
    reportProblem('settings', `Réglage ${key} déclaré deux fois`, { loud: true });
    return existing;
  }
  const setting = makeSetting(key, options);
  registry.set(key, setting);
  return setting;
}

// Refuses the key names the registry keeps for itself.
function reserved(key) {
  return key === SCHEMA_KEY;
}

export function getSetting(key) {
  return registry.get(key) ?? null;
}

export function allSettings() {
  return [...registry.values()];
}

// The configuration export: only exported settings, never a secret.
export function exportSettings() {
  const values = {};
  for (const setting of registry.values()) {
    if (setting.exported) values[setting.key] = setting.get();
  }
  return { format: EXPORT_FORMAT, version: SETTINGS_SCHEMA_VERSION, settings: values };
}

// An imported configuration is untrusted: only known, exported keys, each value through
// its validator. Gives {ok, applied, ignored} or {ok:false, error} for a foreign document.
export function importSettings(document) {
  if (!document || typeof document !== 'object' || Array.isArray(document) ||
      document.format !== EXPORT_FORMAT || !Number.isInteger(document.version) ||
      document.version > SETTINGS_SCHEMA_VERSION || !document.settings ||
      typeof document.settings !== 'object' || Array.isArray(document.settings)) {
    return { ok: false, error: "Ce fichier n'est pas une configuration Qiro Vantor." };
  }
  const applied = [];
  const ignored = [];
  for (const key of Object.keys(document.settings)) {
    const setting = IGNORED_KEYS.has(key) ? null : registry.get(key);
    if (!setting || !setting.exported || !setting.set(document.settings[key])) ignored.push(key);
    else applied.push(key);
  }
  return { ok: true, applied, ignored };
}

// "Reset UI": the layout goes back to its defaults; preferences, secrets and state stay,
// and so does every stored key the registry does not own (this is not a storage clear).
export function resetSettings() {
  const reset = [];
  for (const setting of registry.values()) {
    if (!setting.resettable) continue;
    setting.reset();
    reset.push(setting.key);
  }
  return reset;
}

// A save that waits for a burst of changes to settle: schedule(value) stores the last
// value delayMs after the last call; flush() stores it now; cancel() drops it. A reset
// of the setting cancels it. Timers are injectable for tests.
export function deferredSave(setting, delayMs, { setTimer = setTimeout, clearTimer = clearTimeout } = {}) {
  let timer = null;
  let value;
  const saver = {
    schedule(next) {
      value = next;
      if (timer !== null) clearTimer(timer);
      timer = setTimer(saver.flush, delayMs);
      pendingSaves.set(setting, saver);
    },
    flush() {
      if (timer === null) return;
      clearTimer(timer);
      timer = null;
      pendingSaves.delete(setting);
      setting.set(value);
    },
    cancel() {
      if (timer !== null) clearTimer(timer);
      timer = null;
      pendingSaves.delete(setting);
    },
    pending: () => timer !== null,
  };
  return saver;
}

// The values of the secret settings that are set, for masking wherever text leaves the page.
export function secretValues() {
  const values = [];
  for (const setting of registry.values()) {
    if (setting.kind !== 'secret') continue;
    const value = setting.get();
    if (typeof value === 'string' && value !== '') values.push(value);
  }
  return values;
}

export const SECRET_MASK = '••••';

// Masks every secret in a text, as it stands and as it would appear inside an address.
export function maskSecrets(text) {
  let result = String(text);
  for (const secret of secretValues()) {
    for (const form of new Set([secret, encodeURIComponent(secret)])) result = result.split(form).join(SECRET_MASK);
  }
  return result;
}

addRedactor(maskSecrets);

// The main window records the schema version the storage is written in; a newer
// edition's storage is read as it stands, with a note in the problem buffer.
export function recordSchemaVersion() {
  const stored = readStored(SCHEMA_KEY, null);
  if (stored === null) {
    writeStored(SCHEMA_KEY, SETTINGS_SCHEMA_VERSION);
  } else if (!Number.isInteger(stored) || stored > SETTINGS_SCHEMA_VERSION) {
    reportProblem('settings', `Réglages enregistrés par une autre version (schéma ${JSON.stringify(stored)}) : les réglages inconnus sont ignorés`);
  }
}

export function profileValues() {
  const values = {};
  for (const setting of registry.values()) if (setting.inProfile) values[setting.key] = setting.get();
  return values;
}

export function applyProfileValues(values) {
  if (!values || typeof values !== 'object') return;
  for (const key of Object.keys(values)) {
    const setting = IGNORED_KEYS.has(key) ? null : registry.get(key);
    if (setting?.inProfile) setting.set(values[key]);
  }
}

// Secondary windows share the storage: follow the changes another window makes.
export function followStorageEvents(target = globalThis) {
  const listener = (event) => {
    if (event.key === null) {
      for (const setting of registry.values()) setting.reload();
      return;
    }
    if (typeof event.key !== 'string' || !event.key.startsWith('qv.')) return;
    registry.get(event.key.slice(3))?.reload();
  };
  target.addEventListener?.('storage', listener);
  return () => target.removeEventListener?.('storage', listener);
}

// Validators shared by the features' declarations.
export const validators = Object.freeze({
  oneOf: (...allowed) => (value) => (allowed.includes(value) ? value : undefined),
  boolean: (value) => (typeof value === 'boolean' ? value : undefined),
  text: (maxLength = 1000) => (value) =>
    typeof value === 'string' && value.length <= maxLength ? value : undefined,
  // Clamps a number into [min, max], snapped to step when given; refuses what is not a number.
  number: (min, max, step = 0) => (value) => {
    const number = typeof value === 'number' ? value : Number.NaN;
    if (!Number.isFinite(number)) return undefined;
    let clamped = Math.min(max, Math.max(min, number));
    if (step > 0) clamped = Math.min(max, Math.max(min, Math.round(clamped / step) * step));
    return clamped;
  },
});
