// The About box ("À propos & mentions légales"): the product, its version, the
// agreement's acceptance, and the legal documents, each opened from the asset table in
// the documentation window, in the interface's language (the licence list is French).
import { commands, plugin } from '../core/bridge.js';
import { openDocumentWindow } from '../core/doc_window.js';
import { el, fill } from '../core/dom.js';
import { currentLanguage, onLanguage, t } from '../core/i18n.js';
import { closeOverlay, isOverlayOpen, openOverlay } from '../core/overlay.js';
import { describeError, reportProblem } from '../core/problems.js';
import { registerHandlers } from '../core/registry.js';
import { termsRecord } from './record.js';
import './texts.js';
import { legalFolder, termsFile } from './version.js';

// [text key, file]; the licence list exists only at the French root.
export const LEGAL_DOCUMENTS = Object.freeze([
  ['ab_eula', termsFile()], ['ab_cgv', 'CGV_LICENCES.html'], ['ab_privacy', 'CONFIDENTIALITE_APP.html'],
  ['ab_credits', 'CREDITS_NON_AFFILIATION.html'], ['ab_notice', 'MENTIONS_LEGALES.html'],
  ['ab_licences', 'THIRD_PARTY_LICENSES.html', 'fr'],
]);

function documentPath(file, lang) {
  return `/${legalFolder(lang)}${file}`;
}

function reportOpening(error) {
  reportProblem('about', `Ouverture du document : ${describeError(error)}`, { loud: true });
}

export function openLegalDocument(file, lang = currentLanguage()) {
  const row = LEGAL_DOCUMENTS.find((entry) => entry[1] === file);
  const language = row?.[2] ?? (lang === 'en' ? 'en' : 'fr');
  return openDocumentWindow(documentPath(file, language), t(row?.[0] ?? 'ab_title')).catch(reportOpening);
}

// A link inside a legal text: the web goes to the system's browser, a page of ours to
// the documentation window; anything else opens nothing.
export function openLegalLink(href, fromPage) {
  let target;
  try {
    target = new URL(href, new URL(`/${fromPage}`, 'qiro://localhost'));
  } catch {
    return Promise.resolve();
  }
  if (target.protocol === 'https:' || target.protocol === 'http:' || target.protocol === 'mailto:') {
    return plugin('shell', 'open', { path: target.href }).catch(reportOpening);
  }
  if (target.protocol === 'qiro:' && /^\/legal\/([a-z]{2}\/)?[A-Z0-9_.]+\.html$/.test(target.pathname)) {
    return openDocumentWindow(`${target.pathname}${target.hash}`, t('ab_title')).catch(reportOpening);
  }
  return Promise.resolve();
}

let box = null;

function button(text, action, file = null) {
  const node = el('button', { class: 'mbtn', attrs: { type: 'button', 'data-file': file }, text });
  node.addEventListener('click', action);
  return node;
}

function acceptanceLine() {
  const record = termsRecord.get();
  if (!record) return null;
  const date = new Date(record.date).toLocaleDateString(currentLanguage() === 'en' ? 'en-GB' : 'fr-FR',
    { year: 'numeric', month: 'long', day: 'numeric' });
  return el('p', { class: 'ab-line', text: t('ab_accepted', { version: record.version, date }) });
}

let version = '';

function render() {
  fill(box.querySelector('.modal'),
    el('h3', { class: 'modal-title', text: t('ab_title') }),
    el('div', { class: 'eu-logo' }, 'Qiro ', el('span', { text: 'Vantor' })),
    version ? el('p', { class: 'ab-line', text: t('ab_version', { version }) }) : null,
    acceptanceLine(),
    el('h4', { class: 'ab-head', text: t('ab_docs') }),
    el('div', { class: 'ab-docs' }, LEGAL_DOCUMENTS.map(([key, file]) => button(t(key), () => openLegalDocument(file), file))),
    el('div', { class: 'modal-actions' }, el('span', { class: 'modal-actions-gap' }),
      button(t('ab_close'), () => closeOverlay(box))));
}

function openAbout() {
  if (!box) {
    box = el('div', { class: 'modal-overlay', attrs: { id: 'aboutModal', role: 'dialog', 'aria-modal': 'true' } },
      el('div', { class: 'modal modal-about' }));
    document.body.append(box);
  }
  render();
  openOverlay(box);
  if (!version) {
    commands.appVersion().then((answer) => {
      version = answer;
      if (isOverlayOpen(box)) render();
    }, () => undefined);
  }
  box.querySelector('.ab-docs button')?.focus();
}

onLanguage(() => {
  if (box && isOverlayOpen(box)) render();
});

registerHandlers({ openAbout });
