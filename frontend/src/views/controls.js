// The controls of the views' options rows and the legend, built once per view and
// relabelled in the current language each time the view draws (a view off screen is
// not in the document, so the language switch cannot reach it there). Labels carry
// their text key in data-vt; names from the feed go in as text. The controls that
// choose bikes act on their place's selection (frame.actions), and colours are their
// place's (frame.palette).
import { el, setText } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { categoriesOf } from '../logic/filters.js';
import { categoryCode } from '../logic/view_data.js';

// Writes every keyed label under `root` in the current language.
export function relabel(root) {
  for (const node of root.querySelectorAll('[data-vt]')) {
    const text = t(node.dataset.vt);
    if (node.textContent !== text) node.textContent = text;
  }
  for (const node of root.querySelectorAll('[data-vt-title]')) {
    const text = t(node.dataset.vtTitle);
    if (node.title !== text) node.title = text;
  }
}

export const label = (key, tag = 'span', props = {}) => el(tag, { ...props, data: { ...(props.data ?? {}), vt: key } });

export function group(key, ...controls) {
  return el('span', { class: 'vw-grp' }, key ? label(key, 'span', { class: 'fb-lbl' }) : null, ...controls);
}

// A tick box; onChange(checked).
export function checkbox(key, checked, onChange) {
  const box = el('input', { attrs: { type: 'checkbox' }, checked });
  box.addEventListener('change', () => onChange(box.checked));
  return el('label', { class: 'vw-chk' }, box, label(key));
}

// A select of fixed choices [[value, key], ...]; onChange(value).
export function choice(key, choices, value, onChange) {
  const select = el('select', { class: 'vw-sel' }, choices.map(([option, text]) => el('option', { value: option, data: { vt: text } })));
  select.value = value;
  select.addEventListener('change', () => onChange(select.value));
  return group(key, select);
}

// Toggle buttons [[value, key], ...], several on at once; onChange(value, on).
export function toggles(key, items, isOn, onChange) {
  const buttons = items.map(([value, text]) => {
    const button = el('button', { class: 'ftbtn', attrs: { type: 'button' }, data: { value, vt: text } });
    button.classList.toggle('on', isOn(value));
    button.addEventListener('click', () => {
      const on = !button.classList.contains('on');
      button.classList.toggle('on', on);
      onChange(value, on);
    });
    return button;
  });
  return group(key, el('span', { class: 'ft-grp' }, buttons));
}

function bikeLabel(bike) {
  return `#${bike.number} ${bike.team ?? ''}`.trim();
}

// "Référence": the bikes of the session by number and team, on the place's reference
// (choosing one does not select it). update(frame) follows the session and the reference.
export function referenceSelect() {
  const select = el('select', { class: 'vw-sel vw-ref' });
  let listed = null;
  let actions = null;
  select.addEventListener('change', () => actions?.chooseReference(select.value));
  const node = group('vw_reference', select);
  return {
    node,
    update(frame) {
      const { bikes } = frame.view.snapshot;
      actions = frame.actions;
      // Polls hand over the bike list again and again: the options are made again only
      // when the bikes themselves change, so an open list stays open.
      const signature = bikes.map(bikeLabel).join('\u001f');
      if (listed !== signature) {
        listed = signature;
        select.replaceChildren(el('option', { value: '', text: '—' }), ...bikes.map((bike) => el('option', { value: bike.number, text: bikeLabel(bike) })));
      }
      const value = frame.reference ?? '';
      if (select.value !== value) select.value = value;
    },
  };
}

// The championship's classes have colours of their own; every other class shares one.
const OWN_COLOURS = ['EWC', 'PRD', 'SST'];
export const categoryTone = (code) => (OWN_COLOURS.includes(code) ? code.toLowerCase() : 'other');

// Buttons over the session's classes, made again only when the classes change;
// make(code) builds one. Gives update(bikes), true when the buttons were made again.
function categoryButtons(holder, make) {
  let shown = null;
  return (bikes) => {
    const codes = categoriesOf(bikes);
    if (shown !== null && shown.join() === codes.join()) return false;
    shown = codes;
    holder.replaceChildren(...codes.map(make));
    return true;
  };
}

// "＋ Toutes les motos": adds the whole field of the session to the place's selection.
export function allBikesButton() {
  let bikes = [];
  let actions = null;
  const node = el('button', { class: 'ftbtn', attrs: { type: 'button' }, data: { vt: 'vw_all_bikes' } });
  node.addEventListener('click', () => actions?.selectBikes(bikes.map((bike) => bike.number)));
  return {
    node,
    update(frame) {
      bikes = frame.view.snapshot.bikes;
      actions = frame.actions;
    },
  };
}

// "Catégorie" buttons, one per class of the session: each selects every bike of its
// class in the place's selection. With `all`, "＋ Toutes les motos" before them.
export function fieldButtons({ all = false, title = 'vw_category' } = {}) {
  const holder = el('span', { class: 'ft-grp' });
  const addAll = all ? allBikesButton() : null;
  let bikes = [];
  let actions = null;
  const rebuild = categoryButtons(holder, (code) => {
    const button = el('button', { class: ['ftbtn', `cat-${categoryTone(code)}`], attrs: { type: 'button' }, text: code });
    button.addEventListener('click', () => actions?.selectBikes(
      bikes.filter((bike) => categoryCode(bike) === code).map((bike) => bike.number)));
    return button;
  });
  const node = el('span', { class: 'vw-grp' }, addAll?.node ?? null, label(title, 'span', { class: 'fb-lbl' }), holder);
  return {
    node,
    update(frame) {
      bikes = frame.view.snapshot.bikes;
      actions = frame.actions;
      addAll?.update(frame);
      rebuild(bikes);
    },
  };
}

// "Catégorie" buttons of a table view, one per class of the session with its colour
// dot, several on at once: the table keeps the bikes of the classes that are on, and
// every bike while none is. A class the session no longer has is let go. onChange()
// after a click; passes(bike) tells whether a bike stays.
export function categoryFilter(onChange) {
  const chosen = new Set();
  const holder = el('span', { class: 'ft-grp' });
  const mark = () => {
    for (const button of holder.children) button.classList.toggle('on', chosen.has(button.dataset.value));
  };
  const rebuild = categoryButtons(holder, (code) => {
    const button = el('button', { class: ['ftbtn', 'vw-cat'], attrs: { type: 'button' }, data: { value: code } },
      el('i', { class: 'vw-dot', style: { background: `var(--cat-${categoryTone(code)})` } }), code);
    button.addEventListener('click', () => {
      if (chosen.has(code)) chosen.delete(code);
      else chosen.add(code);
      mark();
      onChange();
    });
    return button;
  });
  return {
    node: group('vw_category', holder),
    passes: (bike) => chosen.size === 0 || chosen.has(categoryCode(bike)),
    update(frame) {
      const { bikes } = frame.view.snapshot;
      const present = new Set(bikes.map(categoryCode));
      for (const code of [...chosen]) if (!present.has(code)) chosen.delete(code);
      rebuild(bikes);
      mark();
    },
  };
}

// "#rrggbb" at an opacity, for canvas fills (a canvas reads no color-mix()).
export function withAlpha(colour, alpha) {
  const match = /^#([0-9a-f]{6})$/i.exec(String(colour).trim());
  if (!match) return colour;
  const [r, g, b] = [0, 2, 4].map((at) => Number.parseInt(match[1].slice(at, at + 2), 16));
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

// The legend: [{colour, text}] in the order given (the order of selection), with an
// optional lead text ("Référence : #21 …").
export function writeLegend(legend, entries, lead = null) {
  const items = entries.map((entry) => el('span', { class: 'lg-item' },
    el('i', { class: 'lg-sw', style: { background: entry.colour } }), el('span', { text: entry.text })));
  const next = lead ? [el('span', { class: 'lg-lead', text: lead }), ...items] : items;
  const signature = JSON.stringify([lead, entries]);
  if (legend.dataset.sig === signature) return;
  legend.dataset.sig = signature;
  legend.replaceChildren(...next);
}

// A bike's legend entry in its place's colours (frame.palette).
export function bikeEntry(bike, palette) {
  return { colour: palette.colour(bike.number), text: bikeLabel(bike) };
}

export function clearLegend(legend) {
  delete legend.dataset.sig;
  legend.replaceChildren();
}

export { setText };
