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
