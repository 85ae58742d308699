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
