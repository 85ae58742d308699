// JSON texts the page reads itself (a file picked in the page, a configuration import,
// the data files the program hands over as text). The native reader refuses a document
// nested deeper than 127 levels; the page holds its own reads to the same limit, since
// every walk of a parsed file (the prototype-key removal, the freezing of the race
// state) goes down level by level and a file of a hundred thousand brackets would
// exhaust the stack instead of being refused.
export const MAX_JSON_DEPTH = 127;

export const TOO_DEEP = `plus de ${MAX_JSON_DEPTH} niveaux d'imbrication`;

// Whether the text opens more than MAX_JSON_DEPTH arrays and objects inside one another;
// brackets inside strings do not count. One pass, nothing built.
export function isTooDeep(text) {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (inString) {
      if (code === 0x5c) i += 1;
      else if (code === 0x22) inString = false;
    } else if (code === 0x22) {
      inString = true;
    } else if (code === 0x5b || code === 0x7b) {
      depth += 1;
      if (depth > MAX_JSON_DEPTH) return true;
    } else if (code === 0x5d || code === 0x7d) {
      depth -= 1;
    }
  }
  return false;
}

// The parsed value of a text ({value}), or {error}: the engine's message for a text that
// is no JSON, TOO_DEEP for one nested too deep. A byte-order mark before the text is
// dropped (editors write one).
export function parseJsonText(text) {
  const source = String(text ?? '').replace(/^\uFEFF/, '');
  if (isTooDeep(source)) return { error: TOO_DEEP };
  try {
    return { value: JSON.parse(source) };
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
}

// Keys that would reach an object's prototype when copied with an assignment.
const PROTOTYPE_KEYS = new Set(['__proto__', 'constructor', 'prototype']);

// Removes, in place, every key of a parsed JSON value that could reach a prototype.
// Gives false, having stopped, when the value nests deeper than a file may.
export function dropPrototypeKeys(value) {
  const isNode = (item) => item !== null && typeof item === 'object';
  // Walked with a list of its own rather than by recursion, which a deep value would overflow.
  const pending = isNode(value) ? [[value, 1]] : [];
  while (pending.length) {
    const [held, depth] = pending.pop();
    if (depth > MAX_JSON_DEPTH) return false;
    if (Array.isArray(held)) {
      for (const item of held) if (isNode(item)) pending.push([item, depth + 1]);
      continue;
    }
    for (const key of Object.keys(held)) {
      if (PROTOTYPE_KEYS.has(key)) delete held[key];
      else if (isNode(held[key])) pending.push([held[key], depth + 1]);
    }
  }
  return true;
}
