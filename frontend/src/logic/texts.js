// The interface's text tables: per language, key to text. Each key belongs to the
// feature that registered it first; a second feature registering the same key is
// refused, never allowed to overwrite it, so two features can never fight over a
// label. Lookups fall back to the first language (French, the page's own), never to
// the key itself.

// Lower snake case, beginning with the prefix of its region ("wel_", "set_", ...).
const KEY = /^[a-z][a-z0-9]*_[a-z0-9_]+$/;
const PLACEHOLDER = /\{([a-zA-Z0-9_]+)\}/g;

// languages: the languages known, the first one being the fallback of the others.
export function createCatalogue(languages) {
  const fallback = languages[0];
  const tables = new Map(languages.map((language) => [language, new Map()]));
  const owners = new Map();

  // tables: {fr: {key: text}, en: {key: text}}. Gives the refused entries, each
  // {key, language, reason} with reason "key", "language", "text", "owner" (the key
  // is another feature's; `owner` names it) or "twice" (the same language twice).
  function register(owner, texts) {
    const refused = [];
    for (const [language, entries] of Object.entries(texts ?? {})) {
      const table = tables.get(language);
      for (const [key, text] of Object.entries(entries ?? {})) {
        const refuse = (reason, extra = {}) => refused.push({ key, language, reason, ...extra });
        if (!table) refuse('language');
        else if (!KEY.test(key)) refuse('key');
        else if (typeof text !== 'string' || text === '') refuse('text');
        else if (owners.has(key) && owners.get(key) !== owner) refuse('owner', { owner: owners.get(key) });
        else if (table.has(key)) refuse('twice');
        else {
          owners.set(key, owner);
          table.set(key, text);
        }
      }
    }
    return refused;
  }

  // The key's text in this language, else in the fallback language, else undefined.
  function lookup(language, key) {
    return tables.get(language)?.get(key) ?? tables.get(fallback).get(key);
  }

  return {
    register,
    lookup,
    has: (language, key) => tables.get(language)?.has(key) ?? false,
    owner: (key) => owners.get(key),
    keys: () => [...owners.keys()],
    table: (language) => Object.fromEntries(tables.get(language) ?? []),
    // The key whose fallback-language text is exactly this text, if any.
    keyOfText(text) {
      for (const [key, value] of tables.get(fallback)) if (value === text) return key;
      return undefined;
    },
  };
}

// Fills the {name} places of a text; a place without a value stays as written.
export function formatText(text, params) {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (place, name) => (Object.hasOwn(params, name) ? String(params[name]) : place));
}
