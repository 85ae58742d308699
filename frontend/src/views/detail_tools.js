// What the consistency to history views share: the colour dot of a bike, the category
// chip, table headings, and the category filter buttons of the top-laps and history views
// (filters of the view, unlike the tower's category buttons, which select bikes).
import { el } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { bikeColourToken } from '../logic/bike_colours.js';
import { categoriesOf } from '../logic/filters.js';
import { categoryTone } from './controls.js';

export function bikeDot(number) {
  return el('i', { class: 'vw-dot', style: { background: `var(${bikeColourToken(number)})` } });
}

export function categoryCell(code) {
  return el('td', {}, el('i', { class: 'vw-dot', style: { background: `var(--cat-${categoryTone(code)})` } }), code || '\u2014');
}

// A header row of text keys (or [key, params]).
export function headRow(...keys) {
  return el('thead', {}, el('tr', {}, keys.flat().map((key) => el('th', { text: Array.isArray(key) ? t(key[0], key[1]) : t(key) }))));
}

// Toggle buttons over a changing list [{value, text, className}], several on at once;
// `chosen` is the view's Set, kept by the caller. update(items) rebuilds only when the
// list changes; onChange() after a click.
export function filterButtons(holder, chosen, onChange) {
  let shown = null;
  return (items) => {
    for (const value of [...chosen]) if (!items.some((item) => item.value === value)) chosen.delete(value);
    const signature = JSON.stringify(items);
    if (signature !== shown) {
      shown = signature;
      holder.replaceChildren(...items.map((item) => {
        const button = el('button', { class: ['ftbtn', item.className ?? null], attrs: { type: 'button' }, data: { value: item.value }, text: item.text });
        button.addEventListener('click', () => {
          if (chosen.has(item.value)) chosen.delete(item.value);
          else chosen.add(item.value);
          onChange();
        });
        return button;
      }));
    }
    for (const button of holder.children) button.classList.toggle('on', chosen.has(button.dataset.value));
  };
}

export function categoryItems(bikes) {
  return categoriesOf(bikes).map((code) => ({ value: code, text: code, className: `cat-${categoryTone(code)}` }));
}
