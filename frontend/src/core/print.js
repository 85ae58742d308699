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
