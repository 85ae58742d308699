// The page's own storage (the web view's local storage), as JSON values under
// keys prefixed "qv.". Storage that is unavailable, full or damaged gives the
// fallback and a reported problem, never an exception; the user is told once per
// kind of trouble with a toast, since every later write would fail the same way.
import { describeError, reportProblem } from './problems.js';
import { showToast } from './toast.js';

export const STORAGE_PREFIX = 'qv.';

const TROUBLES = {
  unavailable: {
    title: 'Stockage des réglages indisponible',
    message: 'Les réglages de cette séance ne seront pas conservés après la fermeture du programme.',
  },
  full: {
    title: 'Stockage des réglages plein',
    message: "Les derniers réglages n'ont pas pu être enregistrés : ils seront perdus à la fermeture du programme.",
  },
};
const told = new Set();

function trouble(kind, detail) {
  reportProblem('storage', `${TROUBLES[kind].title} : ${detail}`);
  if (told.has(kind)) return;
  told.add(kind);
  showToast({ ...TROUBLES[kind], kind: 'error' });
}

let area;

function storageArea() {
  if (area !== undefined) return area;
  try {
    area = globalThis.localStorage ?? null;
    if (!area) trouble('unavailable', 'aucun stockage local');
  } catch (error) {
    area = null;
    trouble('unavailable', describeError(error));
  }
  return area;
}

function isQuotaError(error) {
  return error?.name === 'QuotaExceededError' || error?.name === 'NS_ERROR_DOM_QUOTA_REACHED' || error?.code === 22;
}

export function readStored(key, fallback = null) {
  const storage = storageArea();
  if (!storage) return fallback;
  let text;
  try {
    text = storage.getItem(STORAGE_PREFIX + key);
  } catch (error) {
    trouble('unavailable', `lecture de ${key} : ${describeError(error)}`);
    return fallback;
  }
  if (text === null) return fallback;
  try {
    return JSON.parse(text);
  } catch {
    reportProblem('storage', `Réglage ${key} illisible, valeur par défaut reprise`);
    return fallback;
  }
}

// Gives true when the value was stored.
export function writeStored(key, value) {
  const storage = storageArea();
  if (!storage) return false;
  try {
    storage.setItem(STORAGE_PREFIX + key, JSON.stringify(value));
    return true;
  } catch (error) {
    trouble(isQuotaError(error) ? 'full' : 'unavailable', `enregistrement de ${key} : ${describeError(error)}`);
    return false;
  }
}

export function removeStored(key) {
  try {
    storageArea()?.removeItem(STORAGE_PREFIX + key);
  } catch (error) {
    trouble('unavailable', `suppression de ${key} : ${describeError(error)}`);
  }
}
