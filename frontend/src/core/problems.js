// The page's problem buffer: what went wrong while the page ran (unknown handler
// names, unreadable bindings, failing handlers, uncaught errors). The problem
// report shows it to the user; nothing here ever throws.
const LIMIT = 200;
const entries = [];
const listeners = new Set();
const redactors = new Set();

// A redactor takes a text and gives it back with whatever must never be shown or
// written (a stored key or credential) masked. The settings registry installs one
// for its secrets; every problem, toast and report goes through redact().
export function addRedactor(redactor) {
  redactors.add(redactor);
  return () => redactors.delete(redactor);
}

export function redact(text) {
  let result = String(text);
  for (const redactor of redactors) {
    try {
      result = redactor(result);
    } catch {
      // A broken redactor must not stop the message; the others still run.
    }
  }
  return result;
}

// kind: a short tag ("action", "bridge", "state", "page", ...); message: French text.
// loud: also an error on the console, for faults of the program itself rather
// than of what it was given.
export function reportProblem(kind, message, { loud = false } = {}) {
  const entry = { time: new Date().toISOString(), kind: String(kind), message: redact(message) };
  entries.push(entry);
  if (entries.length > LIMIT) entries.splice(0, entries.length - LIMIT);
  const line = `[${entry.kind}] ${entry.message}`;
  if (loud) console.error(line);
  else console.warn(line);
  for (const listener of listeners) {
    try {
      listener(entry);
    } catch {
      // A broken listener must not hide the problem from the others.
    }
  }
  return entry;
}

export function listProblems() {
  return entries.slice();
}

export function onProblem(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function describeError(error) {
  if (error instanceof Error) return error.message || error.name;
  if (typeof error === 'string') return error;
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}
