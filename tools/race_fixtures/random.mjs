// A small seeded generator (xoshiro128**, seeded through splitmix32). Only integer
// arithmetic is used, so every engine draws the same numbers from the same seed.

function splitmix32(state) {
  let z = (state + 0x9e3779b9) >>> 0;
  const next = z;
  z = Math.imul(z ^ (z >>> 16), 0x85ebca6b) >>> 0;
  z = Math.imul(z ^ (z >>> 13), 0xc2b2ae35) >>> 0;
  return { value: (z ^ (z >>> 16)) >>> 0, state: next };
}

function rotl(x, k) {
  return ((x << k) | (x >>> (32 - k))) >>> 0;
}

export class Random {
  // `seed` is any whole number or text; equal seeds give equal sequences.
  constructor(seed) {
    let state = typeof seed === 'string' ? hashText(seed) : seed >>> 0;
    this.origin = state;
    this.s = [];
    for (let i = 0; i < 4; i += 1) {
      const step = splitmix32(state);
      state = step.state;
      this.s.push(step.value);
    }
  }

  // The next 32-bit value.
  next() {
    const s = this.s;
    const result = Math.imul(rotl(Math.imul(s[1], 5) >>> 0, 7), 9) >>> 0;
    const t = (s[1] << 9) >>> 0;
    s[2] = (s[2] ^ s[0]) >>> 0;
    s[3] = (s[3] ^ s[1]) >>> 0;
    s[1] = (s[1] ^ s[2]) >>> 0;
    s[0] = (s[0] ^ s[3]) >>> 0;
    s[2] = (s[2] ^ t) >>> 0;
    s[3] = rotl(s[3], 11);
    return result;
  }

  // A whole number in [0, n), n at most 2^21 so the product stays exact.
  below(n) {
    return Math.floor((this.next() * n) / 4294967296);
  }

  // A whole number in [low, high].
  between(low, high) {
    return low + this.below(high - low + 1);
  }

  // True with a chance of `perMille` in a thousand.
  chance(perMille) {
    return this.below(1000) < perMille;
  }

  pick(items) {
    return items[this.below(items.length)];
  }

  shuffle(items) {
    const copy = items.slice();
    for (let i = copy.length - 1; i > 0; i -= 1) {
      const j = this.below(i + 1);
      [copy[i], copy[j]] = [copy[j], copy[i]];
    }
    return copy;
  }

  // A separate stream for a named part, drawn from the seed alone, so that changing
  // one part's draws leaves the others' as they were.
  fork(name) {
    return new Random((Math.imul(this.origin, 0x9e3779b1) ^ hashText(String(name))) >>> 0);
  }
}

// FNV-1a over the text's UTF-16 units.
export function hashText(text) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) {
    hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193) >>> 0;
  }
  return hash;
}
