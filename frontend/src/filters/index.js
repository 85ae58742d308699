// The filter bar above the tower: category, rider, team, numbers, tyre and motorcycle
// makes, and the slow-lap slider. The filters change what the tower lists, never the
// selection. The category list and the number menu follow the session's bikes.
import { byId, el, fill, setAttr, setText } from '../core/dom.js';
import { filters, setFilters } from '../core/page_state.js';
import { raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { onLanguage, t } from '../core/i18n.js';
import { toggleOverlay } from '../core/overlay.js';
import { showsPanelAlone } from '../core/window_kind.js';
import { parseBinding } from '../logic/binding.js';
import { NEUTRAL_FILTERS, categoriesOf, numbersOf, toggled } from '../logic/filters.js';
import { slowLapThreshold } from './settings.js';

const valueOf = (context) => context?.element?.value ?? '';

function filterCatChange(context) {
  setFilters({ category: valueOf(context) });
}

function filterDriverInput(context) {
  setFilters({ rider: valueOf(context) });
}

function filterTeamInput(context) {
  setFilters({ team: valueOf(context) });
}

function toggleNumDD() {
  toggleOverlay(byId('filterNumMenu'), { anchor: byId('filterNumToggle') });
}

function toggleFilterTyre(make) {
  setFilters({ tyres: toggled(filters.get().tyres, make) });
}

function toggleFilterBrand(make) {
  setFilters({ brands: toggled(filters.get().brands, make) });
}

// The label follows the slider at once; the threshold, and every figure that depends
// on it, moves at most once per frame however fast the slider is dragged.
let pendingThreshold = null;
function threshInput(context) {
  const value = Number(valueOf(context));
  if (!Number.isFinite(value)) return;
  setText(byId('threshLabel'), `${value}%`);
  const first = pendingThreshold === null;
  pendingThreshold = value;
  if (first) nextFrame(commitThreshold);
}

function commitThreshold() {
  const value = pendingThreshold;
  pendingThreshold = null;
  if (value !== null) slowLapThreshold.set(value);
}

function nextFrame(callback) {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(callback);
  else setTimeout(callback, 16);
}

// "✕": every filter but the threshold back to neutral.
function clearFilters() {
  filters.set(NEUTRAL_FILTERS);
}

registerHandlers({
  filterCatChange, filterDriverInput, filterTeamInput, toggleNumDD, toggleFilterTyre, toggleFilterBrand, threshInput,
  clearFilters,
});

function renderCategories(bikes, chosen) {
  const select = byId('filterCat');
  if (!select) return;
  const codes = bikes.length ? categoriesOf(bikes) : ['EWC', 'PRD', 'SST'];
  if (chosen && !codes.includes(chosen)) codes.push(chosen);
  const current = [...select.options].slice(1).map((option) => option.value);
  if (current.join('\n') !== codes.join('\n')) {
    const all = select.options[0];
    fill(select, all, ...codes.map((code) => el('option', { value: code, text: code })));
  }
  select.value = chosen;
}

function renderNumbers(bikes, ticked) {
  const menu = byId('filterNumMenu');
  if (!menu) return;
  const numbers = numbersOf(bikes);
  for (const number of ticked) if (!numbers.includes(number)) numbers.push(number);
  const shown = [...menu.querySelectorAll('input')].map((box) => box.value);
  if (shown.join('\n') !== numbers.join('\n')) {
    fill(menu, ...numbers.map((number) => el('div', { class: 'num-dd-item' },
      el('label', {}, el('input', { attrs: { type: 'checkbox' }, value: number }), ` ${number}`))));
  }
  for (const box of menu.querySelectorAll('input')) {
    box.checked = ticked.includes(box.value);
    box.closest('.num-dd-item').classList.toggle('checked', box.checked);
  }
  byId('filterNumToggle')?.classList.toggle('active', ticked.length > 0);
  // With nothing ticked the label is the keyed "Tous", which a language switch rewrites at once.
  const label = byId('filterNumLabel');
  if (!label) return;
  const inOrder = numbers.filter((number) => ticked.includes(number));
  setAttr(label, 'data-i18n', ticked.length === 0 ? 'tower_num_all' : null);
  setText(label, ticked.length === 0 ? t('tower_num_all') : ticked.length <= 3 ? inOrder.join(', ') : t('tower_num_many', { n: ticked.length }));
}

function renderButtons(groupId, chosen) {
  for (const button of byId(groupId)?.querySelectorAll('.ftbtn') ?? []) {
    const make = parseBinding(button.dataset.act).args?.[0];
    button.classList.toggle('on', chosen.includes(make));
  }
}

function renderFilterBar() {
  if (showsPanelAlone()) return;
  const value = filters.get();
  const { bikes } = raceState.snapshot();
  renderCategories(bikes, value.category);
  for (const [id, text] of [['filterDriver', value.rider], ['filterTeam', value.team]]) {
    const field = byId(id);
    if (field && field.value !== text) field.value = text;
  }
  renderNumbers(bikes, value.numbers);
  renderButtons('filterTyreGrp', value.tyres);
  renderButtons('filterBrandGrp', value.brands);
}

function renderThreshold() {
  const value = slowLapThreshold.get();
  const slider = byId('threshSlider');
  if (slider && pendingThreshold === null) slider.value = String(value);
  if (pendingThreshold === null) setText(byId('threshLabel'), `${value}%`);
}

byId('filterNumMenu')?.addEventListener('change', (event) => {
  const box = event.target;
  if (box instanceof HTMLInputElement && box.type === 'checkbox') setFilters({ numbers: toggled(filters.get().numbers, box.value) });
});

filters.subscribe(renderFilterBar);
raceState.subscribe(renderFilterBar);
onLanguage(renderFilterBar);
slowLapThreshold.subscribe(renderThreshold);
renderFilterBar();
renderThreshold();
