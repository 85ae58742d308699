// The live backup's document ("live_backup.json"): the context of one live session that
// the timing cannot send again, here what the user typed about it (stop and stint notes,
// fuel corrections), so that a Live restart or a program restart on the same session
// finds it again. A file never mixes two sessions: the context of another session
// replaces it. Members this module does not write are kept as they are, for the other
// parts of the live context.
export const BACKUP_FORMAT = 'qiro-vantor-live-backup';
export const BACKUP_VERSION = 1;

function plain(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
}

// Which live session: the live source with its event and session.
export function sameSession(a, b) {
  return Boolean(a && b) && ['source', 'event', 'session'].every((key) => String(a[key] ?? '') === String(b[key] ?? ''));
}

// The backup document read from the file's text, or null when it is empty, not ours,
// not JSON or written by a newer edition.
export function readBackup(text) {
  if (typeof text !== 'string' || !text.trim()) return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  const document = plain(value);
  if (!document || document.format !== BACKUP_FORMAT || !(document.version <= BACKUP_VERSION) || !plain(document.session)) return null;
  return document;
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
  const session = { source: String(identity.source ?? ''), event: String(identity.event ?? ''), session: String(identity.session ?? '') };
  return { ...(base ?? {}), format: BACKUP_FORMAT, version: BACKUP_VERSION, session, ...members };
}
