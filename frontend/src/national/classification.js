// The outline of a series' classification page: its title, its date, the cells of its
// tables and its race-control messages, as text. The page is parsed into an inert
// document (DOMParser: no script runs, nothing loads) and read with textContent only;
// nothing of it is ever put into our own page as markup.
//
// Both series' sites are read by the same rules: the title is the element with id
// "session-title" or class "titre-session" (else the first h1), the date the element
// with id "session-date" or class "date", the messages the items of "race-control" or
// the paragraphs of class "messages". logic/national_timing.js tells the columns from
// the header row's words.

const text = (node) => (node ? node.textContent ?? '' : '');

function first(document, finders) {
  for (const find of finders) {
    const found = find();
    if (found && text(found).trim()) return found;
  }
  return null;
}

function cellsOf(row) {
  const cells = [];
  for (const child of row.children) {
    const tag = String(child.tagName).toUpperCase();
    if (tag === 'TD' || tag === 'TH') cells.push(text(child));
  }
  return cells;
}

// document: a parsed document (or anything with the same few methods).
export function outlineOf(document) {
  const byClass = (name) => document.getElementsByClassName(name)[0] ?? null;
  const title = first(document, [
    () => document.getElementById('session-title'), () => byClass('titre-session'), () => document.getElementsByTagName('h1')[0],
  ]);
  const date = first(document, [() => document.getElementById('session-date'), () => byClass('date')]);
  const tables = [];
  for (const table of document.getElementsByTagName('table')) {
    tables.push([...table.getElementsByTagName('tr')].map(cellsOf));
  }
  const messages = [];
  const control = document.getElementById('race-control');
  if (control) for (const item of control.getElementsByTagName('li')) messages.push(text(item));
  for (const block of document.getElementsByClassName('messages')) {
    for (const item of block.getElementsByTagName('p')) messages.push(text(item));
  }
  return { title: text(title), date: text(date), tables, messages };
}

// The page's text as an inert document: it runs no script and loads nothing. (An event
// attribute in a compromised page is refused by our content-security policy when the
// parser meets it, which Chromium reports as a violation; it never runs.)
export function parsePage(html, Parser = globalThis.DOMParser) {
  return new Parser().parseFromString(String(html ?? ''), 'text/html');
}
