// The command palette's list: matching, order and the current entry. Matching folds
// case and accents on both sides and never builds a pattern from the typed text, so
// "(", "*" or "\" are matched as the characters they are. Every word typed must be
// found in the entry's label or category; entries whose label begins with the text come
// first, then those where a word of the label begins with it, then the others, each
// group in the order given.

export function foldSearch(text) {
  return String(text ?? '').normalize('NFD').replace(/\p{M}/gu, '').toLowerCase().replace(/\s+/g, ' ').trim();
}

// entries: [{key, label, category, ...}]; gives the entries that match `query`.
export function filterEntries(entries, query) {
  const typed = foldSearch(query);
  if (!typed) return entries.slice();
  const words = typed.split(' ');
  const ranked = [];
  entries.forEach((entry, index) => {
    const label = foldSearch(entry.label);
    const haystack = `${label} ${foldSearch(entry.category)} ${foldSearch(entry.keywords ?? '')}`;
    if (!words.every((word) => haystack.includes(word))) return;
    let rank = 2;
    if (label.startsWith(typed)) rank = 0;
    else if (label.split(' ').some((word) => word.startsWith(words[0]))) rank = 1;
    ranked.push({ entry, rank, index });
  });
  ranked.sort((a, b) => a.rank - b.rank || a.index - b.index);
  return ranked.map((item) => item.entry);
}

// The current entry after the list changed: the one of the same key when it is still
// listed, else the first; null for an empty list.
export function keepCurrent(list, currentKey) {
  if (!list.length) return null;
  return list.some((entry) => entry.key === currentKey) ? currentKey : list[0].key;
}

// One step up (-1) or down (1) from the current entry, wrapping at both ends.
export function moveCurrent(list, currentKey, step) {
  if (!list.length) return null;
  const at = list.findIndex((entry) => entry.key === currentKey);
  if (at < 0) return list[step < 0 ? list.length - 1 : 0].key;
  return list[(at + step + list.length) % list.length].key;
}
