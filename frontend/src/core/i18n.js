// Texts by language. The page is written in French; features register the texts
// they write at run time, per language, and read them with t(). Applying a
// language to the page's keyed elements belongs to the language switch.
export const LANGUAGES = Object.freeze(['fr', 'en']);

const tables = new Map(LANGUAGES.map((language) => [language, new Map()]));
let language = 'fr';

export function registerTexts(lang, entries) {
  const table = tables.get(lang);
  if (!table) return;
  for (const [key, text] of Object.entries(entries)) table.set(key, String(text));
}

export function currentLanguage() {
  return language;
}

export function setCurrentLanguage(lang) {
  if (tables.has(lang)) language = lang;
  return language;
}

// The key's text in the current language, else the French one, else the key.
export function t(key) {
  return tables.get(language).get(key) ?? tables.get('fr').get(key) ?? key;
}
