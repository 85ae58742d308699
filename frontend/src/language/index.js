// The language switch: `setLang` (the welcome screen's flags and the settings dialog's
// buttons) and the page's keyed texts. Applying a language rewrites every element the
// page or the script marked: data-i18n (its text), data-i18n-title (its tooltip),
// data-ph (a placeholder holding its own French text), and the fixed labels written by
// id. The choice itself lives in core/i18n.js; this feature follows it wherever the
// change comes from (another window, an imported configuration).
import { onReady } from '../core/dom.js';
import { currentLanguage, onLanguage, registerTexts, setLanguage, t, translateFrench } from '../core/i18n.js';
import { reportProblem } from '../core/problems.js';
import { registerHandlers } from '../core/registry.js';
import { ID_LABELS, PAGE_TEXTS } from './texts.js';

registerTexts('page', PAGE_TEXTS);

const LANGUAGE_BUTTONS = { fr: ['welLangFr', 'langFrBtn'], en: ['welLangEn', 'langEnBtn'] };

function setIfChanged(node, property, text) {
  if (text && node[property] !== text) node[property] = text;
}

export function applyLanguage(root = document) {
  const lang = currentLanguage();
  document.documentElement.lang = lang;
  for (const node of root.querySelectorAll('[data-i18n]')) setIfChanged(node, 'textContent', t(node.dataset.i18n));
  for (const node of root.querySelectorAll('[data-i18n-title]')) setIfChanged(node, 'title', t(node.dataset.i18nTitle));
  for (const node of root.querySelectorAll('[data-ph]')) setIfChanged(node, 'placeholder', translateFrench(node.dataset.ph));
  for (const [id, key] of Object.entries(ID_LABELS)) {
    const node = document.getElementById(id);
    if (node) setIfChanged(node, 'textContent', t(key));
  }
  for (const [language, ids] of Object.entries(LANGUAGE_BUTTONS)) {
    for (const id of ids) document.getElementById(id)?.classList.toggle('on', language === lang);
  }
}

function setLang(lang) {
  if (!setLanguage(lang)) {
    reportProblem('texts', `Langue inconnue : ${lang}`);
    return;
  }
  applyLanguage();
}

registerHandlers({ setLang });
onLanguage(() => applyLanguage());
// The tutorial bubble and the terms gate come after the script in the document.
onReady(() => applyLanguage());
