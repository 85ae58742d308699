// The page's keyboard shortcuts as a table, and the reading of one key press against
// it. A key is its `key` text without regard to case ("h" and "H", Caps Lock or not).
// Only Ctrl, Alt and Meta count as modifiers: Shift is how some layouts type a key at
// all ("/" is Shift+":" on a French keyboard). A held-down key's repeats do nothing.
//
// Each shortcut names the page control it stands for: a button that it clicks, or a
// field that it focuses. The page acts only while that control is offered to the user.

export const SHORTCUTS = Object.freeze([
  Object.freeze({ key: 'h', button: 'homeBtn', mainOnly: true }),
  Object.freeze({ key: 'l', button: 'liveBtn', mainOnly: true }),
  Object.freeze({ key: 'r', button: 'replayBtn', mainOnly: true }),
  Object.freeze({ key: 'f', button: 'fsBtn' }),
  Object.freeze({ key: 'g', button: 'glanceBtn' }),
  Object.freeze({ key: '/', focus: 'bikeJump' }),
  Object.freeze({ key: 'k', ctrl: true, button: 'cmdPaletteBtn' }),
]);

// The shortcut a key press stands for, or null. press: {key, ctrlKey, altKey, metaKey,
// repeat}.
export function shortcutOf(press, table = SHORTCUTS) {
  if (!press || typeof press.key !== 'string' || press.repeat) return null;
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  const ctrl = Boolean(press.ctrlKey);
  if (press.altKey || press.metaKey) return null;
  return table.find((entry) => entry.key === key && Boolean(entry.ctrl) === ctrl) ?? null;
}

// Input types in which a key types text (a check box or a button does not).
const TEXT_INPUTS = new Set(['', 'text', 'search', 'number', 'password', 'email', 'url', 'tel', 'date', 'time',
  'datetime-local', 'month', 'week']);

// True when the key goes into a field the user is typing in. target: {tagName, type,
// isContentEditable}.
export function isTypingTarget(target) {
  if (!target || typeof target.tagName !== 'string') return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName.toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return tag === 'INPUT' && TEXT_INPUTS.has(String(target.type ?? '').toLowerCase());
}
