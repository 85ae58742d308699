// The welcome screen's event and session lists, drawn as drop-down menus over the
// native selects, which stay in the page (visually hidden) and keep the value and the
// change binding: choosing an entry sets the select and fires its change event.
import { el, fill, setAttr, setText } from '../core/dom.js';
import { closeOverlay, isOverlayOpen, toggleOverlay } from '../core/overlay.js';

const dressed = new WeakMap();

function render(select) {
  const parts = dressed.get(select);
  if (!parts) return;
  const chosen = select.selectedOptions[0] ?? select.options[0] ?? null;
  setText(parts.value, chosen ? chosen.textContent : '—');
  parts.button.disabled = select.disabled;
  fill(parts.menu, Array.from(select.options, (option) => {
    const entry = el('button', {
      class: ['wel-dd-opt', option.selected ? 'sel' : null],
      attrs: { type: 'button', role: 'option', 'aria-selected': String(option.selected) },
    }, el('span', { class: 'wel-dd-tick', text: '✓', attrs: { 'aria-hidden': 'true' } }), el('span', { text: option.textContent }));
    entry.addEventListener('click', () => {
      closeOverlay(parts.box, 'choose');
      if (select.value === option.value) return;
      select.value = option.value;
      render(select);
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    return entry;
  }));
}

// Builds the drop-down after the select; label names it for assistive technology.
export function dressSelect(select, label) {
  if (!select || dressed.has(select)) return;
  setAttr(select, 'aria-label', label);
  select.classList.add('wel-dd-native');
  setAttr(select, 'tabindex', '-1');
  const value = el('span', { class: 'wel-dd-val' });
  const button = el('button', { class: 'wel-dd-btn', attrs: { type: 'button', 'aria-haspopup': 'listbox', 'aria-label': label } },
    value, el('span', { class: 'wel-dd-chev', text: '▾', attrs: { 'aria-hidden': 'true' } }));
  const menu = el('div', { class: 'wel-dd-menu', attrs: { role: 'listbox', 'aria-label': label } });
  const box = el('div', { class: 'wel-dd', data: { for: select.id } }, button, menu);
  select.after(box);
  dressed.set(select, { box, button, value, menu });
  button.addEventListener('click', () => toggleOverlay(box, { anchor: button }));
  render(select);
}

// Redraws the drop-down from its select (after the options or the value changed).
export function refreshDropDown(select) {
  const parts = dressed.get(select);
  if (parts && isOverlayOpen(parts.box)) closeOverlay(parts.box, 'refresh');
  render(select);
}
