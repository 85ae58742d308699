// Remembers a derivation's last result while its inputs are the same objects:
// the race state replaces its snapshot on every write, so identity is enough.
export function memoLast(derive) {
  let lastArgs = null;
  let lastResult;
  return (...args) => {
    if (lastArgs && lastArgs.length === args.length && lastArgs.every((arg, i) => Object.is(arg, args[i]))) {
      return lastResult;
    }
    lastResult = derive(...args);
    lastArgs = args;
    return lastResult;
  };
}

// One remembered result per key object (a bike's entry, which the race state replaces
// when that bike's data change), valid while the next `compared` arguments are the
// same objects; arguments after those are passed along unchecked (the growing
// columns, which the key's version already covers). Keys no longer used are
// forgotten with them.
export function memoPerKey(derive, compared = Infinity) {
  const cache = new WeakMap();
  return (key, ...args) => {
    const params = args.slice(0, compared);
    const hit = cache.get(key);
    if (hit && hit.params.length === params.length && hit.params.every((param, i) => Object.is(param, params[i]))) {
      return hit.result;
    }
    const result = derive(key, ...args);
    cache.set(key, { params, result });
    return result;
  };
}

// One result per bike entry, like memoPerKey, that is grown rather than made again: the
// race state says which version an entry grew from (entry.base) and how many of its
// first laps are that version's (entry.stable). When the result of that version is held
// and all its laps are still there, extend(previous, entry, ...args) gives the new one
// from the laps after them (or null when it cannot, and derive(entry, ...args) runs).
// context: the object the results belong to with the entries (the session's flags
// column, with what else the caller names); a different context starts afresh.
export function memoGrowing(derive, extend, compared = 1) {
  const byEntry = new WeakMap();
  const latest = new WeakMap();
  return (entry, ...args) => {
    const params = args.slice(0, compared);
    const hit = byEntry.get(entry);
    if (hit && hit.params.every((param, i) => Object.is(param, params[i]))) return hit.result;
    let held = latest.get(params[0]);
    if (!held) {
      held = new Map();
      latest.set(params[0], held);
    }
    const last = held.get(entry.key);
    let result = null;
    if (last && last.version === entry.base && last.length === entry.stable && last.length > 0
      && last.params.every((param, i) => Object.is(param, params[i]))) {
      result = extend(last.result, entry, ...args);
    }
    if (result === null) result = derive(entry, ...args);
    byEntry.set(entry, { params, result });
    if (!last || entry.version >= last.version) held.set(entry.key, { version: entry.version, length: entry.laps.length, params, result });
    return result;
  };
}
