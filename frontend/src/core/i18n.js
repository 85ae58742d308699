// The interface's language and its texts. The page is written in French; every
// feature registers the texts it shows, in both languages, and reads them with t().
// This module alone owns the current language: it is a stored preference, and a
// feature that writes texts subscribes with onLanguage to write them again. Applying a
// language to the page's keyed elements belongs to the language feature.
import { createCatalogue, formatText } from '../logic/texts.js';
import { reportProblem } from './problems.js';
import { defineSetting, validators } from './settings.js';
import { createStore } from './store.js';

export const LANGUAGES = Object.freeze(['fr', 'en']);

const catalogue = createCatalogue(LANGUAGES);

export const languageSetting = defineSetting('lang', {
  default: 'fr',
  kind: 'preference',
  validate: validators.oneOf(...LANGUAGES),
});

// Listeners hear the language once it is the current one, whoever changed it (the
// switch, another window, an imported configuration).
const language = createStore('language', languageSetting.get());
languageSetting.subscribe((value) => language.set(value));

const REASONS = {
  language: 'langue inconnue',
  key: 'clé mal formée',
  text: 'texte vide ou non textuel',
  twice: 'déjà enregistrée dans cette langue',
};

// owner: the feature's name; texts: {fr: {key: text}, en: {key: text}}. A key that
// another feature owns stays with that feature; the refusal is a fault of the page.
export function registerTexts(owner, texts) {
  for (const refusal of catalogue.register(owner, texts)) {
    const reason = refusal.reason === 'owner' ? `appartient déjà à ${refusal.owner}` : REASONS[refusal.reason];
    reportProblem('texts', `Texte ${refusal.key} (${refusal.language}) de ${owner} refusé : ${reason}`, { loud: true });
  }
}

export function currentLanguage() {
  return language.get();
}

// Gives false when the language is not one of LANGUAGES.
export function setLanguage(lang) {
  if (!languageSetting.set(lang)) return false;
  language.set(languageSetting.get());
  return true;
}

export function onLanguage(listener) {
  return language.subscribe(listener);
}

const missing = new Set();

// The key's text in the current language, else the French one; {name} places are
// filled from params. A key nobody registered shows nothing rather than itself.
export function t(key, params) {
  const text = catalogue.lookup(language.get(), key);
  if (text !== undefined) return formatText(text, params);
  if (!missing.has(key)) {
    missing.add(key);
    reportProblem('texts', `Texte inconnu : ${key}`, { loud: true });
  }
  return '';
}

// The plural rule of each language, as the engine knows it: French takes the singular
// for 0 and 1 ("0 tour", "1 tour"), English for 1 only ("0 laps", "1 lap").
const pluralRules = new Map();

function takesOne(lang, count) {
  if (!pluralRules.has(lang)) pluralRules.set(lang, new Intl.PluralRules(lang));
  return pluralRules.get(lang).select(count) === 'one';
}

// The key's text for a count, which fills {count}: the key's singular form (the key
// followed by "_one") where the language has one and the count takes it, else the
// key's own text.
export function tCount(key, count, params = {}) {
  const lang = language.get();
  const one = takesOne(lang, count) && catalogue.has(lang, `${key}_one`);
  return t(one ? `${key}_one` : key, { ...params, count });
}

// The translation of a French text of the page (a placeholder holds its own French
// text rather than a key); a text without a key stays as it is.
export function translateFrench(text) {
  const key = catalogue.keyOfText(text);
  return key === undefined ? text : t(key);
}

export function hasText(lang, key) {
  return catalogue.has(lang, key);
}

export function textKeys() {
  return catalogue.keys();
}

export function textTable(lang) {
  return catalogue.table(lang);
}
