// The page's own storage (the web view's local storage), as JSON values under
// keys prefixed "qv.". Storage that is full, disabled or damaged gives the
// fallback and a reported problem, never an exception.
import { describeError, reportProblem } from './problems.js';

const PREFIX = 'qv.';

function area() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readStored(key, fallback = null) {
  const storage = area();
  if (!storage) return fallback;
  let text;
  try {
    text = storage.getItem(PREFIX + key);
  } catch (error) {
    reportProblem('storage', `Lecture de ${key} impossible : ${describeError(error)}`);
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
  const storage = area();
  if (!storage) return false;
  try {
    storage.setItem(PREFIX + key, JSON.stringify(value));
    return true;
  } catch (error) {
    reportProblem('storage', `Enregistrement de ${key} impossible : ${describeError(error)}`);
    return false;
  }
}

export function removeStored(key) {
  try {
    area()?.removeItem(PREFIX + key);
  } catch (error) {
    reportProblem('storage', `Suppression de ${key} impossible : ${describeError(error)}`);
  }
}
