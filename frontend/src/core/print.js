// The page's one way to a printed document. The program's window opens no other window,
// so a report is built into a sheet of the page itself (#printSheet, made here at the
// end of the body), the print styles show that sheet alone on white A4 pages while it
// holds a report, and the system's print dialog comes up (window.print), where the user
// picks a printer or "Enregistrer en PDF". The sheet is emptied once printing is done. The reports of the
// scouting, qualifying and comparison workspaces use it, and the race report will.
import { el, fill } from './dom.js';

function sheet() {
  let node = document.getElementById('printSheet');
  if (!node) {
    node = el('div', { class: 'print-sheet', attrs: { id: 'printSheet', 'aria-hidden': 'true' } });
    document.body.append(node);
  }
  return node;
}

// pages: elements, one per A4 page (each a .print-page). The sheet stays filled until
// the print dialog is done with it (afterprint): a dialog that prints later than it
// returns must still find the report. Gives the sheet.
export function printPages(pages, { title = document.title } = {}) {
  const node = sheet();
  fill(node, ...pages);
  const before = document.title;
  document.title = title;
  const done = () => {
    window.removeEventListener('afterprint', done);
    fill(node);
    document.title = before;
  };
  window.addEventListener('afterprint', done);
  window.print();
  return node;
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
