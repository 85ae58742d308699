// The report's document, built inside the print window's own document: every name and
// every log text goes in as text, pictures only as PNG data addresses. Blocks flow into
// page boxes of the print route's fixed height; a table too long for what is left of a
// page goes on over the next ones with its heading repeated, and the count of pages is
// written once the flow is done, so "Page n / N" is what prints.
import { PAGE_HEIGHT_PX } from '../core/print.js';
import { CIRCUITS } from '../logic/circuits.js';
import { formatClock, formatLapTime } from '../logic/lap_time.js';
import { riderColour } from './charts.js';

const PNG = /^data:image\/(png|jpeg);base64,[A-Za-z0-9+/=]+$/;

// An element builder for another document: class, text, style (CSS text of our own) and
// a picture's source (a PNG or JPEG data address, nothing else).
export function builder(doc) {
  return function make(tag, props = {}, ...children) {
    const node = doc.createElement(tag);
    if (props.class) node.className = props.class;
    if (props.text !== undefined && props.text !== null) node.textContent = String(props.text);
    if (props.style) node.setAttribute('style', props.style);
    if (props.src && PNG.test(props.src)) node.setAttribute('src', props.src);
    if (props.alt !== undefined) node.setAttribute('alt', props.alt);
    if (props.colspan) node.setAttribute('colspan', String(props.colspan));
    // A picture's size is known before it is decoded, so the pages are laid out right.
    if (props.width) node.setAttribute('width', String(props.width));
    if (props.height) node.setAttribute('height', String(props.height));
    for (const child of children.flat()) {
      if (child === null || child === undefined || child === false) continue;
      node.append(typeof child === 'string' ? doc.createTextNode(child) : child);
    }
    return node;
  };
}

const SVG_NS = 'http://www.w3.org/2000/svg';

// The outline of a drawn circuit (logic/circuits.js, the map's own drawings) as an SVG of
// the print document: the racing line over a wider shadow of it and a mark on the start
// and finish line. Gives null for a circuit we have no drawing of.
export function circuitOutline(doc, id) {
  const circuit = Object.hasOwn(CIRCUITS, id ?? '') ? CIRCUITS[id] : null;
  if (!circuit) return null;
  const node = (tag, attrs) => {
    const element = doc.createElementNS(SVG_NS, tag);
    for (const [name, value] of Object.entries(attrs)) element.setAttribute(name, String(value));
    return element;
  };
  const [x, y] = /^M\s*(-?[\d.]+)[ ,](-?[\d.]+)/.exec(circuit.path)?.slice(1).map(Number) ?? [null, null];
  const svg = node('svg', { class: 'rp-outline', viewBox: '0 0 400 260', width: 150, height: 98, role: 'img', 'aria-label': circuit.label });
  svg.append(
    node('path', { d: circuit.path, fill: 'none', stroke: '#374151', 'stroke-width': 14, 'stroke-linejoin': 'round' }),
    node('path', { d: circuit.path, fill: 'none', stroke: '#F97316', 'stroke-width': 6, 'stroke-linejoin': 'round' }));
  if (x !== null) svg.append(node('rect', { x: x - 2.5, y: y - 11, width: 5, height: 22, fill: '#F9FAFB' }));
  return svg;
}

export const lapText = (ms) => (Number.isFinite(ms) ? formatLapTime(ms) : '–');
export const raceClock = (seconds) => (Number.isFinite(seconds) ? formatClock(seconds * 1000) : '–');
export const sigmaText = (ms) => (Number.isFinite(ms) ? `${(ms / 1000).toFixed(3)}s` : '—');
// The σ chip: pale red from 2.5 s, pale yellow from 1.2 s.
export const sigmaClass = (ms) => (!Number.isFinite(ms) ? '' : ms >= 2500 ? 'rp-sigma rp-sigma-wide' : ms >= 1200 ? 'rp-sigma rp-sigma-mid' : 'rp-sigma');

// A table block; `split` lets the flow carry its rows over to the next pages.
export function tableBlock(make, { title, head, rows, compact = false }) {
  const build = (bodyRows) => make('div', { class: 'rp-tableblock' }, title ? make('h2', { class: 'rp-title', text: title }) : null,
    make('table', { class: compact ? 'rp-table rp-compact' : 'rp-table' },
      make('thead', {}, make('tr', {}, head.map((cell) => make('th', { text: cell })))),
      make('tbody', {}, bodyRows)));
  return { split: true, rows, build };
}

function newPage(make, doc, strip) {
  const body = make('div', { class: 'rp-body' });
  const page = make('section', { class: 'rp-page' }, strip(), body);
  doc.body.append(page);
  return { page, body };
}

const overflows = (body) => body.scrollHeight > body.clientHeight + 1;
const ROW_CHUNK = 120;

// Lays the blocks out over pages. strip() makes a page's top strip (its counter filled
// afterwards: elements of class rp-count). Gives the number of pages.
export function flowPages(doc, make, blocks, strip, counterText) {
  let current = newPage(make, doc, strip);
  for (const block of blocks) {
    if (!block.split) {
      current.body.append(block);
      if (overflows(current.body) && current.body.childElementCount > 1) {
        block.remove();
        current = newPage(make, doc, strip);
        current.body.append(block);
      }
      continue;
    }
    let rows = block.rows;
    let first = true;
    while (rows.length || first) {
      // Rows go in by chunks, so a page lays out about what it can hold, not the whole
      // rest of a 24-hour race's table; a chunk is a little more than a page of compact
      // rows (about 90), so a page costs one forced layout, not two.
      let taken = Math.min(rows.length, ROW_CHUNK);
      const piece = block.build(rows.slice(0, taken));
      current.body.append(piece);
      const body = piece.querySelector('tbody');
      while (taken < rows.length && !overflows(current.body)) {
        body.append(...rows.slice(taken, taken + ROW_CHUNK));
        taken += ROW_CHUNK;
      }
      if (!overflows(current.body)) {
        if (taken >= rows.length) break;
      }
      // Every row whose bottom passes the page's stays for the next page (one layout read
      // per page, not per row).
      const limit = current.body.getBoundingClientRect().bottom;
      const bodyRows = [...piece.querySelectorAll('tbody > tr')];
      const fit = bodyRows.findIndex((row) => row.getBoundingClientRect().bottom > limit);
      if (fit <= 0) {
        piece.remove();
        if (current.body.childElementCount === 0) {
          // Not even one row fits an empty page: keep it there rather than loop.
          current.body.append(block.build(rows.slice(0, 1)));
          rows = rows.slice(1);
        }
        current = newPage(make, doc, strip);
        first = false;
        continue;
      }
      for (const row of bodyRows.slice(fit)) row.remove();
      rows = rows.slice(fit);
      current = newPage(make, doc, strip);
      first = false;
    }
  }
  const pages = doc.querySelectorAll('.rp-page');
  pages.forEach((page, k) => page.querySelectorAll('.rp-count').forEach((node) => { node.textContent = counterText(k + 1, pages.length); }));
  return pages.length;
}

// One row of the complete table of every passing.
export function passingRow(make, lap, sectorCount) {
  const cls = lap.aberrant ? 'rp-glitch' : lap.pit ? 'rp-pit' : '';
  return make('tr', { class: cls },
    make('td', { text: String(lap.lap) }),
    make('td', { class: 'rp-num', text: lapText(lap.ms) }),
    lap.sectors.slice(0, sectorCount).map((seconds) => make('td', { class: 'rp-num', text: Number.isFinite(seconds) ? seconds.toFixed(3) : '–' })),
    make('td', { class: 'rp-num', text: Number.isFinite(lap.speed) ? lap.speed.toFixed(1) : '–' }),
    make('td', { class: 'rp-num', text: raceClock(lap.race) }),
    make('td', { class: 'rp-num', text: Number.isFinite(lap.pos) ? String(lap.pos) : '–' }),
    make('td', {}, make('span', { class: 'rp-dot', style: `background:${riderColour(lap.di)}` }), lap.rider),
    make('td', { text: lap.pit ? 'P' : '' }));
}

export { PAGE_HEIGHT_PX };
