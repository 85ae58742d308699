// The page's one way to a printed document: a print window of its own (below), opened
// at once in the click that asks for it, filled with a document of white A4 page boxes
// and printed through the system's print dialog, where the user picks a printer or
// "Enregistrer en PDF". The race report, and the reports of the scouting, qualifying and
// comparison workspaces, go this way.
import { el } from './dom.js';
import { registerTexts, t } from './i18n.js';
import { showToast } from './toast.js';

registerTexts('print', {
  fr: {
    print_blocked_title: 'Fenêtre d\'impression bloquée',
    print_blocked: 'La fenêtre du rapport n\'a pas pu s\'ouvrir : autorisez les fenêtres surgissantes (pop-ups) pour l\'application, puis recommencez.',
  },
  en: {
    print_blocked_title: 'Print window blocked',
    print_blocked: 'The report window could not open: allow pop-ups for the application, then try again.',
  },
});

// The styles of the workspaces' report pages (printPage).
const SHEET_STYLE = `
@page { size: A4; margin: 0; }
html, body { margin: 0; padding: 0; }
body { background: #E5E7EB; color: #111827; font: 11px/1.6 "Helvetica Neue", Arial, sans-serif; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
@media print { body { background: #FFFFFF; } }
.print-page { box-sizing: border-box; width: 210mm; padding: 10mm 12mm; background: #FFFFFF; break-after: page; }
.print-page:last-child { break-after: auto; }
.print-head { display: flex; justify-content: space-between; align-items: flex-end; margin-bottom: 12px; border-bottom: 2px solid #FED7AA; }
.print-brand b { display: block; font-size: 15px; }
.print-brand span { color: #EA580C; font-size: 9px; text-transform: uppercase; letter-spacing: .8px; }
.print-title { text-align: right; }
.print-title h1 { margin: 0; font-size: 10.5px; text-transform: uppercase; letter-spacing: .8px; color: #EA580C; }
.print-title p { margin: 0; }
.print-table { width: 100%; border-collapse: collapse; font-size: 9.5px; }
.print-table th { background: #111827; color: #FFFFFF; padding: 4px 7px; text-align: left; }
.print-table td { padding: 4px 7px; border-bottom: 1px solid #F3F4F6; }
.print-table tr:nth-child(even) td { background: #FAFAFA; }
.print-table td:first-child { font-weight: 700; }
.print-table .qf-kept, .print-strong { color: #EA580C; font-weight: 700; }
.print-table .qf-riders span { margin-right: 8px; }
.print-note { margin-top: 10px; font-size: 9px; color: #374151; }
.print-chart { display: block; max-width: 100%; margin-top: 10px; break-inside: avoid; }
.print-page { margin: 0 auto 12px; }
@media print { .print-page { margin: 0; } }
`;

// pages: elements, one per A4 page (each a .print-page), built now in the click's
// handler. Gives the print window, or null when it was refused (a toast says so).
export function printPages(pages, { title = document.title } = {}) {
  const target = openPrintWindow();
  if (!target) {
    tellRefused();
    return null;
  }
  preparePrintDocument(target, { title, style: SHEET_STYLE }).append(...pages);
  printWhenReady(target).catch(() => {});
  return target;
}

// The notification of a print window the program or the browser refused.
export function tellRefused() {
  showToast({ title: t('print_blocked_title'), message: t('print_blocked'), kind: 'error', icon: '🚫' });
}

// A page box with the report's head: product, title, subtitle, date.
export function printPage(title, subtitle, ...content) {
  return el('section', { class: 'print-page' },
    el('header', { class: 'print-head' },
      el('div', { class: 'print-brand' }, el('b', { text: 'Qiro Vantor' }), el('span', { text: 'Master your race decisions' })),
      el('div', { class: 'print-title' }, el('h1', { text: title }), el('p', { text: subtitle }))),
    ...content);
}

// ---- the print window --------------------------------------------------------------------
// A printed document of its own: a blank window of the page, opened at once in the click
// that asks for it (the program refuses a window opened later, from a timer or after an
// await), filled with a document that has no script, only our print styles and the
// pages, and printed once its images are decoded. The program gives that window A4
// pages without margins; each page box is 1122 px tall (296.8 mm): a box of exactly
// 297 mm spills over onto a second sheet, and "Page n / N" would lie.

export const PAGE_HEIGHT_PX = 1122;

const PRINT_WINDOW_FEATURES = 'popup,width=900,height=1000';

// Opens the print window, or gives null when it was refused.
export function openPrintWindow() {
  try {
    return window.open('about:blank', '_blank', PRINT_WINDOW_FEATURES) ?? null;
  } catch {
    return null;
  }
}

// Fills a print window's document: its title, a style element (our own fixed text), and
// the body's class. Gives the document's body, for the pages.
export function preparePrintDocument(target, { title, style, lang = 'fr' }) {
  const doc = target.document;
  doc.documentElement.lang = lang;
  doc.head.replaceChildren();
  const meta = doc.createElement('meta');
  meta.setAttribute('charset', 'utf-8');
  const heading = doc.createElement('title');
  heading.textContent = title;
  const sheetStyle = doc.createElement('style');
  sheetStyle.textContent = style;
  doc.head.append(meta, heading, sheetStyle);
  doc.body.replaceChildren();
  return doc.body;
}

// Waits until every image of the document is decoded (an image that fails counts as
// done: its box prints empty rather than holding the print back), then prints.
export async function printWhenReady(target) {
  const images = [...target.document.images];
  await Promise.all(images.map((image) => image.decode().catch(() => {})));
  target.focus();
  target.print();
}
