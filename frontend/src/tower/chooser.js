// The column chooser "⚙ Colonnes": one box per column in two columns, and the
// standard set. A change applies at once and is saved with the layout.
import { byId, el, fill } from '../core/dom.js';
import { onLanguage, t } from '../core/i18n.js';
import { toggleOverlay } from '../core/overlay.js';
import { setColumnVisible, standardLayout } from '../logic/tower_columns.js';
import { towerColumns } from './settings.js';

export function columnLabel(id) {
  return t(`tower_h_${id.toLowerCase()}`);
}

function renderChooser() {
  const panel = byId('colvizPanel');
  if (!panel) return;
  const layout = towerColumns.get();
  const shown = [...panel.querySelectorAll('input[data-col-id]')];
  const same = shown.length === layout.length && shown.every((box, i) => box.dataset.colId === layout[i].id
    && box.checked === layout[i].visible && box.parentElement.textContent.trim() === columnLabel(layout[i].id));
  if (same) return;
  fill(panel,
    ...layout.map((item) => el('label', { class: 'colviz-item' },
      el('input', { attrs: { type: 'checkbox' }, data: { 'col-id': item.id }, checked: item.visible }), ` ${columnLabel(item.id)}`)),
    el('button', { class: 'mbtn colviz-standard', attrs: { type: 'button' }, text: t('tower_cols_standard') }));
}

export function toggleColviz() {
  toggleOverlay(byId('colvizPanel'), { anchor: byId('colvizBtn') });
}

export function installChooser() {
  const panel = byId('colvizPanel');
  if (!panel) return;
  panel.addEventListener('change', (event) => {
    const box = event.target;
    if (!(box instanceof HTMLInputElement) || !box.dataset.colId) return;
    towerColumns.set(setColumnVisible(towerColumns.get(), box.dataset.colId, box.checked));
  });
  panel.addEventListener('click', (event) => {
    if (!event.target.closest?.('.colviz-standard')) return;
    // The standard set, in the standard order; the widths the user gave are kept.
    const widths = new Map(towerColumns.get().map((item) => [item.id, item.width]));
    towerColumns.set(standardLayout().map((item) => ({ ...item, width: widths.get(item.id) ?? null })));
  });
  towerColumns.subscribe(renderChooser);
  onLanguage(renderChooser);
  renderChooser();
}
