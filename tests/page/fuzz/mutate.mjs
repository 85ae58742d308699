// Mutations of the fuzzer's inputs: of a parsed JSON value (a node replaced by a hostile
// value or another node, a key added or removed, a list cut, repeated or reversed, a
// value nested deep) and of a text (characters, tokens and ranges; cells and lines of a
// CSV). Every choice comes from the seeded generator, so a seed replays a run. A node
// is never shared, as in a parsed text: shared nodes copied again and again would make a
// value whose text is exponentially long.
import { SESSION_COLUMNS } from '../../../frontend/src/logic/snapshot.js';

// Written as JSON so a "__proto__" member is an own key, as JSON.parse makes it.
const HOSTILE_JSON = [
  '{"toString":1}', '{"valueOf":null}', '{"toString":null,"valueOf":null}', '{"__proto__":[null,"X"]}',
  '{"__proto__":{"polluted":1}}', '{"constructor":{"prototype":{"polluted":1}}}', '[]', '{}', '""', '"x"', '" "', '-1',
  '0', '1', '0.5', '-0', '1e308', '-1e308', '1e-7', '9007199254740993', 'null', 'true', 'false', '"00:00:00"', '"STOP"',
  '"GREEN"', '"RED"', '"CHEQUERED"', '"1:75:00"', '"2:16.034"', '"NaN"', '"Infinity"', '"__proto__"', '"toString"',
  '"constructor"', '"hasOwnProperty"', '"007"', '"37T"', '"qiro-vantor-replay"', '"qiro-vantor-archive"',
  '"qiro-vantor-settings"', '"qiro-vantor-live-backup"', '[null]', '[{"toString":1}]', '[[]]', '[1,2,3]', '"\\u0000"',
  '"\\ud800"', '"<img src=x onerror=alert(1)>"', '"Équipe \\"bleue\\""', '{"t":1e9,"state":"red"}', '{"n":"7","lap":1}',
];

// Names an object inherits, or that set its prototype when assigned.
const INHERITED = [
  'toString', 'valueOf', 'hasOwnProperty', 'isPrototypeOf', 'propertyIsEnumerable', 'toLocaleString', '__proto__',
  'constructor', 'prototype', '__defineGetter__', 'length',
];

const KEYS = [
  '0', ...SESSION_COLUMNS, 'race', 'bikes', 'cols', 'source', 'partials', 'raceLog', 'notes', 'fuelNotes', 'pitEvents',
  'flagHistory', 'savedAt', 'format', 'version', 'session', 'identity', 'speed', 'position', 'playing', 'settings', 'races',
  'teams', 'key', 'event', 'flag', 'state', 'remaining', 'elapsed', 'name', 'session_type', 'number', 'drivers',
  'pitStops', 'lastEpochMs', '_lastRace', 'stop', 'stint', 'count', 'kind', 'theme', 'lang', 'myTeam', 'fuelTarget',
];

const TEXT_TOKENS = [
  '{', '}', '[', ']', '"', ',', ':', ';', '\n', '\r\n', '\t', '\\', '0', '-', 'e', '\u0000', '\uFEFF', ' ', '"__proto__":',
  '{"toString":1}', '"toString":null,', ';;;', '\n;;\n', '""', ',,,', 'NaN', '1e999', '[[[[[[[[', ']]]]', '\u00a0',
];

const CSV_CELLS = [
  '', ' ', '"', '""', ';', ',', '1:75:00', '2:16,034', '1:02:16,5', '-0', '1e999', 'NaN', '=1+1', '__proto__', 'toString',
  'constructor', '999999999999999999999', '\u00a0', 'é', '0', '-1', '140.2', '140,2', '7T', 'Pilote', 'N°', 'Tour', 'Temps',
];

const pick = (rng, list) => list[rng.below(list.length)];
const pickKey = (rng) => pick(rng, rng.below(3) ? KEYS : INHERITED);

function hostile(rng) {
  return JSON.parse(pick(rng, HOSTILE_JSON));
}

// Sets an own member, "__proto__" included (a plain assignment would set the prototype).
function setOwn(object, key, value) {
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
}

// Every place of the value: [holder, key] pairs, the root as [null, null].
function places(root) {
  const found = [[null, null]];
  const pending = [root];
  while (pending.length && found.length < 50000) {
    const node = pending.pop();
    if (node === null || typeof node !== 'object') continue;
    for (const key of Object.keys(node)) {
      found.push([node, key]);
      const child = node[key];
      if (child !== null && typeof child === 'object') pending.push(child);
    }
  }
  return found;
}

function containers(root, wanted) {
  return places(root).map(([holder, key]) => (holder === null ? root : holder[key])).filter(wanted);
}

// One of the objects: half the time the root or one of its members (the header, the
// column set, the members), where a document's structure is.
function pickObject(rng, root, wanted) {
  const top = isObject(root) ? [root, ...Object.values(root)].filter(wanted) : [];
  const list = top.length && rng.below(2) ? top : containers(root, wanted);
  return list.length ? pick(rng, list) : null;
}

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const filled = (value) => isObject(value) && Object.keys(value).length > 0;

function swapped(value) {
  if (typeof value === 'number') return String(value);
  if (typeof value === 'string') return value.trim() !== '' && Number.isFinite(Number(value)) ? Number(value) : value.length;
  if (Array.isArray(value)) return Object.fromEntries(value.map((item, i) => [String(i), item]));
  if (isObject(value)) return Object.values(value);
  return value === null ? 0 : null;
}

function nested(value, depth) {
  let result = value;
  for (let i = 0; i < depth; i += 1) result = [result];
  return result;
}

// One mutation of a value, in place where it can be; gives the value.
function mutateValueOnce(rng, value) {
  const all = places(value);
  const [holder, key] = pick(rng, all);
  const current = holder === null ? value : holder[key];
  const put = (next) => {
    if (holder === null) return next;
    setOwn(holder, key, next);
    return value;
  };
  switch (rng.below(10)) {
    case 0: return put(hostile(rng));
    case 1: {
      const [otherHolder, otherKey] = pick(rng, all);
      // A copy: JSON never shares a node, and a node put inside itself would make a cycle.
      return put(structuredClone(otherHolder === null ? value : otherHolder[otherKey]));
    }
    case 2: return put(swapped(current));
    case 3: {
      const object = pickObject(rng, value, isObject);
      if (object) setOwn(object, pickKey(rng), hostile(rng));
      return value;
    }
    case 4: {
      const object = pickObject(rng, value, filled);
      if (object) delete object[pick(rng, Object.keys(object))];
      return value;
    }
    case 5: {
      const lists = containers(value, (node) => Array.isArray(node) && node.length > 0);
      if (!lists.length) return value;
      const list = pick(rng, lists);
      const at = rng.below(list.length);
      switch (rng.below(5)) {
        case 0: list.length = at; break;
        case 1: list.splice(at, 0, ...Array.from({ length: rng.between(1, 40) }, () => structuredClone(list[at]))); break;
        case 2: list.reverse(); break;
        case 3: list.splice(at, rng.between(1, list.length - at)); break;
        default: list[at] = hostile(rng);
      }
      return value;
    }
    case 6: return put(nested(current, rng.between(100, 140)));
    case 7: {
      // A member renamed: a column under a name that reaches a prototype, say.
      const object = pickObject(rng, value, filled);
      if (!object) return value;
      const from = pick(rng, Object.keys(object));
      const moved = object[from];
      delete object[from];
      setOwn(object, pickKey(rng), moved);
      return value;
    }
    case 8: {
      // A sibling's copy under another name: a column of the right length under a new name.
      const object = pickObject(rng, value, filled);
      if (!object) return value;
      const copy = structuredClone(object[pick(rng, Object.keys(object))]);
      if (Array.isArray(copy) && copy.length && rng.below(2)) copy[rng.below(copy.length)] = hostile(rng);
      setOwn(object, pickKey(rng), copy);
      return value;
    }
    default: {
      // The same list element repeated many times: a long file of one shape.
      const lists = containers(value, (node) => Array.isArray(node) && node.length > 0);
      if (!lists.length) return value;
      const list = pick(rng, lists);
      const item = list[rng.below(list.length)];
      // Up to some 300 kB more, so inputs stay near the size of a real file.
      const size = JSON.stringify(item)?.length ?? 4;
      for (let i = Math.min(rng.between(100, 3000), Math.ceil(300000 / (size + 1))); i > 0; i -= 1) list.push(structuredClone(item));
      return value;
    }
  }
}

export function mutateValue(rng, value) {
  let result = value;
  for (let i = rng.between(1, 3); i > 0; i -= 1) result = mutateValueOnce(rng, result);
  return result;
}

function mutateTextOnce(rng, text) {
  const at = rng.below(text.length + 1);
  switch (rng.below(6)) {
    case 0: return text.slice(0, at) + pick(rng, TEXT_TOKENS) + text.slice(at + 1);
    case 1: return text.slice(0, at) + pick(rng, TEXT_TOKENS) + text.slice(at);
    case 2: return text.slice(0, at) + text.slice(Math.min(text.length, at + rng.between(1, 200)));
    case 3: {
      const piece = text.slice(at, at + rng.between(1, 80));
      return text.slice(0, at) + piece.repeat(rng.between(2, 60)) + text.slice(at);
    }
    case 4: return text.slice(0, at);
    default: return text.slice(0, at) + pick(rng, HOSTILE_JSON) + text.slice(at);
  }
}

// A CSV's cells and lines: a cell replaced, a line repeated or dropped, the header renamed.
function mutateCsvOnce(rng, text) {
  const lines = text.split(/\r?\n/);
  const separator = lines[0].includes(';') ? ';' : ',';
  const line = rng.below(lines.length);
  switch (rng.below(4)) {
    case 0: {
      const cells = lines[line].split(separator);
      cells[rng.below(cells.length)] = pick(rng, CSV_CELLS);
      lines[line] = cells.join(separator);
      break;
    }
    case 1: lines.splice(line, 0, ...Array(rng.between(1, 300)).fill(lines[line])); break;
    case 2: lines.splice(line, rng.between(1, 20)); break;
    default: {
      const cells = lines[0].split(separator);
      cells[rng.below(cells.length)] = pick(rng, [...CSV_CELLS, ...INHERITED, ...KEYS]);
      lines[0] = cells.join(separator);
    }
  }
  return lines.join(rng.below(2) ? '\n' : '\r\n');
}

// A text mutated: a JSON text mostly through its value, a CSV through its cells and lines,
// both sometimes character by character.
export function mutateText(rng, text, { csv = false } = {}) {
  let result = text;
  for (let i = rng.between(1, 3); i > 0; i -= 1) {
    const way = rng.below(10);
    if (csv && way < 6) result = mutateCsvOnce(rng, result);
    else if (!csv && way < 6) {
      let value;
      try {
        value = JSON.parse(result);
      } catch {
        result = mutateTextOnce(rng, result);
        continue;
      }
      result = JSON.stringify(mutateValue(rng, value));
    } else result = mutateTextOnce(rng, result);
  }
  return result;
}
