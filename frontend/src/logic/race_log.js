// The race log: entries of the session held, {id, t, icon, key?, text}: t the session
// clock's race time (seconds) when the entry was made, key the quick button's text key
// (its text is written in the entry too, in the language of the moment). Deleting goes
// by id, so a detached journal and the main window name the same entry.
import { formatClock } from './lap_time.js';

export const TEXT_MAX = 500;
export const ICON_MAX = 8;
export const LOG_MAX = 5000;
// The quick buttons' keys: a request from another window may name only these.
export const QUICK_KEYS = Object.freeze(['jr_rain', 'jr_sc', 'jr_fcy', 'jr_red', 'jr_incident', 'jr_mech']);
export const NOTE_ICON = '💬';

const ID = /^[a-z0-9-]{1,40}$/;

// Entries as they may be shown and written: entries of older files without an id get
// one from their place, so they can be deleted too.
export function logEntries(log) {
  if (!Array.isArray(log)) return [];
  return log.filter((entry) => entry && typeof entry === 'object').map((entry, index) => Object.freeze({
    id: typeof entry.id === 'string' && ID.test(entry.id) ? entry.id : `old-${index}`,
    t: Number.isFinite(entry.t) ? entry.t : null,
    icon: typeof entry.icon === 'string' ? entry.icon.slice(0, ICON_MAX) : '📝',
    ...(typeof entry.key === 'string' ? { key: entry.key } : {}),
    text: String(entry.text ?? '').slice(0, TEXT_MAX),
  }));
}

// A new entry's fields checked: {icon, text, key?} (an empty text is refused), or null.
export function readEntry(fields) {
  if (!fields || typeof fields !== 'object') return null;
  const text = typeof fields.text === 'string' ? fields.text.trim().slice(0, TEXT_MAX) : '';
  const icon = typeof fields.icon === 'string' && fields.icon.length <= ICON_MAX ? fields.icon : null;
  if (!text || !icon) return null;
  if (fields.key !== undefined && !QUICK_KEYS.includes(fields.key)) return null;
  return fields.key !== undefined ? { icon, key: fields.key, text } : { icon, text };
}

// The log with one entry more, stamped `t`; ids from `makeId`, never one the log holds.
export function withEntry(log, fields, t, makeId) {
  const entries = logEntries(log);
  const entry = readEntry(fields);
  if (!entry || entries.length >= LOG_MAX) return null;
  const held = new Set(entries.map((item) => item.id));
  let id = makeId();
  while (held.has(id)) id = makeId();
  return [...entries, Object.freeze({ id, t: Number.isFinite(t) ? t : null, ...entry })];
}

export function withoutEntry(log, id) {
  const entries = logEntries(log);
  const kept = entries.filter((entry) => entry.id !== id);
  return kept.length === entries.length ? null : kept;
}

// An id made of the wall clock and a counter, in base 36.
export function idMaker(now = () => Date.now()) {
  let count = 0;
  return () => {
    count += 1;
    return `${now().toString(36)}-${count.toString(36)}`;
  };
}

// The log as text, one line per entry in race-time order: "HH:MM:SS  icon  text".
export function logText(log, { title = 'Journal de course', session = '' } = {}) {
  const entries = [...logEntries(log)].sort((a, b) => (a.t ?? -Infinity) - (b.t ?? -Infinity));
  const lines = [session ? `${title} — ${session}` : title, ''];
  for (const entry of entries) {
    lines.push(`${entry.t === null ? '—' : formatClock(entry.t * 1000)}  ${entry.icon}  ${entry.text}`);
  }
  return `${lines.join('\n')}\n`;
}
