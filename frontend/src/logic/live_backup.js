// The live backup's document ("live_backup.json"): the context of one live session that
// the timing cannot send again, here what the user typed about it (stop and stint notes,
// fuel corrections), so that a Live restart or a program restart on the same session
// finds it again. A file never mixes two sessions: the context of another session
// replaces it. Members this module does not write are kept as they are, for the other
// parts of the live context.
export const BACKUP_FORMAT = 'qiro-vantor-live-backup';
export const BACKUP_VERSION = 1;

import { dropPrototypeKeys, parseJsonText } from './json_document.js';

function plain(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
}

const IDENTITY_KEYS = ['source', 'event', 'session'];

// An identity's part as text; anything else a file may hold counts as none.
function part(value) {
  if (typeof value === 'string') return value;
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
}

// Which live session: the live source with its event and session.
export function sameSession(a, b) {
  return Boolean(plain(a) && plain(b)) && IDENTITY_KEYS.every((key) => part(a[key]) === part(b[key]));
}

// The file's text read back: {document}, {none: true} when there is none, or {error} (a
// French text) when it is not JSON, not ours, written by a newer edition or names its
// session with something other than text. A refused file gives nothing: the next write
// replaces it, as another session's backup would be.
export function readBackup(text) {
  if (typeof text !== 'string' || !text.trim()) return { none: true };
  const parsed = parseJsonText(text);
  if (parsed.error) return { error: `JSON illisible (${parsed.error})` };
  const document = plain(parsed.value);
  if (!document || document.format !== BACKUP_FORMAT) return { error: "ce n'est pas une sauvegarde du direct" };
  if (!Number.isInteger(document.version) || document.version < 1 || document.version > BACKUP_VERSION) {
    return { error: 'version de sauvegarde inconnue' };
  }
  const session = plain(document.session);
  if (!session || !IDENTITY_KEYS.every((key) => typeof session[key] === 'string')) return { error: 'séance de la sauvegarde illisible' };
  if (!dropPrototypeKeys(document)) return { error: 'sauvegarde trop imbriquée' };
  return { document };
}

// The members kept for `identity` in `document`, or null when it is another session's.
export function keptMembers(document, identity, names) {
  if (!document || !sameSession(document.session, identity)) return null;
  const members = Object.fromEntries(names.filter((name) => plain(document[name])).map((name) => [name, document[name]]));
  return Object.keys(members).length ? members : null;
}

// The document to write: `held` with `members` replaced when it is this session's,
// else a new document for it.
export function withMembers(held, identity, members) {
  const base = held && sameSession(held.session, identity) ? held : null;
  const session = { source: part(identity.source), event: part(identity.event), session: part(identity.session) };
  return { ...(base ?? {}), format: BACKUP_FORMAT, version: BACKUP_VERSION, session, ...members };
}

// The championship feed's live context as the backup holds it ({messages, flags}, each
// item with its id), read back: items of another shape are left out. Restored messages
// come back read: they were shown before the restart.
const MAX_CONTEXT_ITEMS = 5000;

function contextItems(list, fields) {
  if (!Array.isArray(list)) return [];
  const items = [];
  for (const item of list.slice(0, MAX_CONTEXT_ITEMS)) {
    if (!plain(item) || typeof item.id !== 'string' || !(item.t === null || Number.isFinite(item.t))) continue;
    const kept = { id: item.id, t: item.t };
    let sound = true;
    for (const [name, check] of fields) {
      if (!check(item[name])) sound = false;
      else kept[name] = item[name] ?? null;
    }
    if (sound) items.push(kept);
  }
  return items;
}

const isText = (value) => typeof value === 'string';
const isTextOrNothing = (value) => value === undefined || value === null || typeof value === 'string';

export function readLiveContext(value) {
  if (!plain(value)) return null;
  const messages = contextItems(value.messages, [['text', isText]]).map((message) => ({ ...message, read: true }));
  const flags = contextItems(value.flags, [['flag', isText], ['remaining', isTextOrNothing]]);
  return messages.length || flags.length ? { messages, flags } : null;
}
