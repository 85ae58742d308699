// The agreement's one version: the record the gate compares, the legal page's file
// name and its version line all come from here. A new version asks again once.
export const TERMS_VERSION = '1.0';
export const TERMS_DATE = '2026-10-20';

// The legal pages: French at the folder's root, English and Spanish beside it.
export const LEGAL_LANGUAGES = Object.freeze(['fr', 'en', 'es']);

export function legalFolder(lang) {
  return lang === 'fr' ? 'legal/' : `legal/${lang}/`;
}

export function termsFile() {
  return `EULA_v${TERMS_VERSION}.html`;
}

// The agreement in the interface's language (the page has French and English).
export function termsPage(lang) {
  return `${legalFolder(lang === 'en' ? 'en' : 'fr')}${termsFile()}`;
}
