// The controls of the views' options rows and the legend, built once per view and
// relabelled in the current language each time the view draws (a view off screen is
// not in the document, so the language switch cannot reach it there). Labels carry
// their text key in data-vt; names from the feed go in as text.
import { el, setText } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { selectionActions } from '../core/page_state.js';
import { token } from '../core/theme.js';
import { bikeColour, riderShade } from '../logic/bike_colours.js';
import { categoriesOf } from '../logic/filters.js';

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

// "Référence": the bikes of the session by number and team, on the one shared reference
// (choosing one does not select it). update(frame) follows the session and the reference.
export function referenceSelect() {
  const select = el('select', { class: 'vw-sel vw-ref' });
  let listed = null;
  select.addEventListener('change', () => selectionActions.chooseReference(select.value));
  const node = group('vw_reference', select);
  return {
    node,
    update(frame) {
      const { bikes } = frame.view.snapshot;
      if (listed !== bikes) {
        listed = bikes;
        select.replaceChildren(el('option', { value: '', text: '—' }), ...bikes.map((bike) => el('option', { value: bike.number, text: bikeLabel(bike) })));
      }
      const value = frame.reference ?? '';
      if (select.value !== value) select.value = value;
    },
  };
}

// "Catégorie" buttons, one per class of the session: each selects every bike of its
// class. And "＋ Toutes les motos", which adds the whole field.
export function fieldButtons({ all = false } = {}) {
  const holder = el('span', { class: 'ft-grp' });
  let shown = null;
  let bikes = [];
  const addAll = all ? el('button', { class: 'ftbtn', attrs: { type: 'button' }, data: { vt: 'vw_all_bikes' } }) : null;
  addAll?.addEventListener('click', () => selectionActions.selectBikes(bikes.map((bike) => bike.number)));
  const node = el('span', { class: 'vw-grp' }, addAll, label('vw_category', 'span', { class: 'fb-lbl' }), holder);
  return {
    node,
    update(frame) {
      bikes = frame.view.snapshot.bikes;
      const codes = categoriesOf(bikes);
      if (shown !== null && shown.join() === codes.join()) return;
      shown = codes;
      holder.replaceChildren(...codes.map((code) => {
        const button = el('button', { class: ['ftbtn', `cat-${['EWC', 'PRD', 'SST'].includes(code) ? code.toLowerCase() : 'other'}`], attrs: { type: 'button' }, text: code });
        button.addEventListener('click', () => selectionActions.selectBikes(
          bikes.filter((bike) => String(bike.cat ?? '').trim().toUpperCase() === code).map((bike) => bike.number)));
        return button;
      }));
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

export function colourOf(number) {
  return bikeColour(number, token);
}

export function riderColour(number, riderIndex) {
  return riderShade(colourOf(number), riderIndex);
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

export function bikeEntry(bike) {
  return { colour: colourOf(bike.number), text: bikeLabel(bike) };
}

export function clearLegend(legend) {
  delete legend.dataset.sig;
  legend.replaceChildren();
}

export { setText };
