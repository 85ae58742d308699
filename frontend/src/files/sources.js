// Where sessions come from: files picked through the native JSON dialogs or the page's
// own file input (JSON and CSV), each checked whole before anything is kept, and the
// stack of sessions loaded together, which the scouting and comparison workspaces and
// the replay dialog read. Several files are all or nothing: one refused file refuses
// the lot, and the session shown stays as it was.
import { commands, isCancelled, isNativeAvailable } from '../core/bridge.js';
import { byId } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { describeError } from '../core/problems.js';
import { createStore } from '../core/store.js';
import { sessionKind } from '../logic/ranking.js';
import { parseJsonText } from '../logic/json_document.js';
import { checkSessionFile, parseCsvSession } from '../logic/session_files.js';
import { sessionFingerprint } from '../logic/session_stack.js';
import './texts.js';

// [{id, name, document, kind, fingerprint}] in the order loaded; documents are checked
// and never changed afterwards (they are not frozen: a long race's columns are large).
// A file already in the stack (the same content, loaded again) is not added twice.
export const loadedSessions = createStore('loadedSessions', Object.freeze([]), undefined, { freeze: false });
let nextId = 1;

export function entryOf(name, document) {
  const label = name || document.race?.name || document.race?.event_name || `Séance ${nextId}`;
  return Object.freeze({
    id: nextId++, name: String(label), document, kind: sessionKind(document.race), fingerprint: sessionFingerprint(document),
  });
}

// The entries that are not copies of one another, in their order.
export function distinctEntries(entries) {
  const seen = new Set();
  return entries.filter((entry) => {
    if (seen.has(entry.fingerprint)) return false;
    seen.add(entry.fingerprint);
    return true;
  });
}

// Adds entries to the stack, leaving out those it holds already; gives the entries added.
export function addLoaded(entries) {
  const held = new Set(loadedSessions.get().map((entry) => entry.fingerprint));
  const added = distinctEntries(entries).filter((entry) => !held.has(entry.fingerprint));
  if (added.length) loadedSessions.set(Object.freeze([...loadedSessions.get(), ...added]));
  return added;
}

export function clearLoaded() {
  loadedSessions.set(Object.freeze([]));
}

// Checks parsed files [{name, value}]: {entries} when every one is a session, else
// {error} naming the first refused file.
export function checkFiles(files) {
  const entries = [];
  for (const { name, value, error } of files) {
    const checked = error ? { error } : checkSessionFile(value);
    if (checked.error) return { error: name ? t('sf_file_error', { name, error: checked.error }) : checked.error };
    entries.push(entryOf(name, checked.document));
  }
  return { entries };
}

// A picked File as {name, value} (JSON) or its parsed CSV session; a read or parse
// failure as {name, error}.
async function readFile(file) {
  let text;
  try {
    text = await file.text();
  } catch (error) {
    return { name: file.name, error: t('sf_read_error', { error: describeError(error) }) };
  }
  if (/\.csv$/i.test(file.name) || (!/\.json$/i.test(file.name) && !/^\s*[[{]/.test(text.replace(/^\uFEFF/, '')))) {
    const parsed = parseCsvSession(text, file.name, globalThis.Papa);
    return parsed.error ? { name: file.name, error: parsed.error } : { name: file.name, value: parsed.document };
  }
  const parsed = parseJsonText(text);
  return parsed.error ? { name: file.name, error: t('sf_json_error', { error: parsed.error }) } : { name: file.name, value: parsed.value };
}

export async function readFiles(fileList) {
  return Promise.all([...fileList].map(readFile));
}

// The page's file input, for one use: resolves with the files picked, or [] when the
// user closed the dialog.
export function pickWithInput({ multiple = true } = {}) {
  const input = byId('fileInput');
  if (!input) return Promise.resolve([]);
  return new Promise((resolve) => {
    const multipleBefore = input.multiple;
    input.multiple = multiple;
    input.value = '';
    const finish = (files) => {
      input.removeEventListener('change', changed, true);
      input.removeEventListener('cancel', cancelled, true);
      input.multiple = multipleBefore;
      resolve(files);
    };
    const changed = (event) => {
      event.stopImmediatePropagation();
      const files = [...input.files];
      input.value = '';
      finish(files);
    };
    const cancelled = () => finish([]);
    input.addEventListener('change', changed, true);
    input.addEventListener('cancel', cancelled, true);
    input.click();
  });
}

// Picks session files where the page runs: the native JSON dialog inside the program
// (one file, or several), the file input in a browser. Resolves with {entries},
// {cancelled: true} or {error} (a refused file, a read error: nothing is kept then).
// One JSON file chosen by the user: the native open dialog in the program, the page's
// file field in a plain browser. Gives {value}, {cancelled} or {error}.
export async function pickJsonValue() {
  if (isNativeAvailable()) {
    try {
      return { value: await commands.openJsonFile() };
    } catch (error) {
      return isCancelled(error) ? { cancelled: true } : { error: describeError(error) };
    }
  }
  const [file] = await pickWithInput({ multiple: false });
  if (!file) return { cancelled: true };
  try {
    const parsed = parseJsonText(await file.text());
    return parsed.error ? { error: t('sf_json_error', { error: parsed.error }) } : { value: parsed.value };
  } catch (error) {
    return { error: describeError(error) };
  }
}

export async function pickSessions({ multiple = false } = {}) {
  if (isNativeAvailable()) {
    let values;
    try {
      values = multiple ? await commands.openJsonFiles() : [await commands.openJsonFile()];
    } catch (error) {
      if (isCancelled(error)) return { cancelled: true };
      return { error: describeError(error) };
    }
    return checkFiles(values.map((value) => ({ name: '', value })));
  }
  const files = await pickWithInput({ multiple });
  if (!files.length) return { cancelled: true };
  return checkFiles(await readFiles(files));
}
