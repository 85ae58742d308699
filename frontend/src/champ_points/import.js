// The import window of the championship points: a category, its standings PDF read
// through the native command, the review of each team and its bike, the category's
// starting grid, "×1,5" and the race's length. Nothing is kept before "Enregistrer":
// closing the window leaves the standings, the mapping and the race settings as they were.
import { commands } from '../core/bridge.js';
import { el, fill } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { runNativeAction } from '../core/native_action.js';
import { closeOverlay, openOverlay } from '../core/overlay.js';
import { raceState } from '../core/race_state.js';
import {
  CATEGORIES, categoryBikes, checkRow, matchTeams, standingsFor, teamKey,
} from '../logic/champ_points.js';
import { RACE_LENGTHS, champMapping, champRace, champStandings, rememberedMapping } from './settings.js';

const IMPORT_KEY = 'champPdf';
const GRID_PLACES = 5;

let modal = null;
// The window's state until "Enregistrer": the category, the rows read (null: none
// read in this window), the bike chosen for each, the race settings being edited.
let draft = null;

function bikeOptions(bikes, chosen) {
  const numbers = new Set(bikes.map((bike) => bike.number));
  const options = [el('option', { attrs: { value: '' }, text: '—' })];
  for (const bike of bikes) options.push(el('option', { attrs: { value: bike.number }, text: `#${bike.number} ${bike.team}`, selected: bike.number === chosen }));
  if (chosen && !numbers.has(chosen)) options.push(el('option', { attrs: { value: chosen }, text: `#${chosen}`, selected: true }));
  return options;
}

function reviewTable(bikes) {
  if (!draft.rows) return null;
  const body = draft.rows.map((row, index) => {
    const ok = checkRow(row, draft.category);
    const select = el('select', { class: 'cp-bike', attrs: { 'aria-label': t('cp_bike') } }, bikeOptions(bikes, draft.mapping.get(index) ?? ''));
    select.addEventListener('change', () => {
      const number = select.value;
      // One bike per team: the bike leaves the team that had it.
      for (const [other, held] of draft.mapping) if (held === number && other !== index) draft.mapping.delete(other);
      if (number) draft.mapping.set(index, number);
      else draft.mapping.delete(index);
      render();
    });
    return el('tr', { class: ok === false ? 'cp-bad' : '' },
      el('td', { text: row.pos ? String(row.pos) : '' }),
      el('td', { text: row.team }),
      el('td', { class: 'cp-num', text: row.rounds.map((value) => (value === null ? '–' : String(value))).join(' · ') }),
      el('td', { class: 'cp-num', text: String(row.total) }),
      el('td', { text: ok === false ? `⚠ ${t('cp_sum_wrong')}` : '' }),
      el('td', {}, select));
  });
  return el('table', { class: 'cp-review' },
    el('thead', {}, el('tr', {}, ['#', t('cp_team'), t('cp_rounds'), t('cp_total'), '', t('cp_bike')].map((text) => el('th', { text })))),
    el('tbody', {}, body));
}

function render() {
  if (!modal || !draft) return;
  const bikes = categoryBikes(raceState.view().snapshot.bikes, draft.category);
  const categoryButtons = CATEGORIES.map((category) => {
    const button = el('button', { class: ['cp-cat', category === draft.category && 'on'], attrs: { type: 'button' }, text: category });
    button.addEventListener('click', () => {
      if (draft.category === category) return;
      Object.assign(draft, { category, rows: null, mapping: new Map(), message: '' });
      render();
    });
    return button;
  });
  const importButton = el('button', { class: 'mbtn', attrs: { type: 'button' }, text: draft.pending ? t('cp_reading') : t('cp_import_pdf'), disabled: draft.pending });
  importButton.addEventListener('click', importPdf);
  const grid = Array.from({ length: GRID_PLACES }, (_, k) => {
    const input = el('input', { class: 'cp-grid', attrs: { type: 'text', inputmode: 'text', maxlength: '8', 'aria-label': `${t('cp_grid')} ${k + 1}` }, value: draft.race.grid[draft.category][k] ?? '' });
    input.addEventListener('input', () => {
      const places = draft.race.grid[draft.category].slice();
      while (places.length < GRID_PLACES) places.push('');
      places[k] = input.value.trim();
      draft.race.grid[draft.category] = places;
    });
    return el('label', {}, `P${k + 1} `, input);
  });
  const factor = el('input', { attrs: { type: 'checkbox' }, checked: draft.race.lastRound });
  factor.addEventListener('change', () => { draft.race.lastRound = factor.checked; });
  const length = el('select', {}, RACE_LENGTHS.map((value) => el('option', { attrs: { value }, text: t(`cp_length_${value}`), selected: value === draft.race.length })));
  length.addEventListener('change', () => { draft.race.length = length.value; });
  const save = el('button', { class: 'mbtn primary', attrs: { type: 'button' }, text: t('cp_save') });
  save.addEventListener('click', saveDraft);
  const cancel = el('button', { class: 'mbtn', attrs: { type: 'button' }, text: t('cp_cancel') });
  cancel.addEventListener('click', () => closeOverlay(modal));
  fill(modal.querySelector('.modal'),
    el('h3', { class: 'modal-title', text: t('cp_import_title') }),
    el('div', { class: 'cp-cats' }, categoryButtons),
    el('div', { class: 'cp-line' }, importButton, el('span', { class: 'cp-message', attrs: { role: 'status' }, text: draft.message })),
    reviewTable(bikes),
    el('div', { class: 'cp-line' }, el('b', { text: t('cp_grid') }), grid),
    el('div', { class: 'cp-line' }, el('label', {}, factor, ` ${t('cp_last_round')}`), el('label', {}, `${t('cp_length')} `, length)),
    el('div', { class: 'modal-actions' }, cancel, save));
}

function importPdf() {
  if (draft.pending) return;
  const category = draft.category;
  draft.pending = true;
  draft.message = t('cp_reading');
  render();
  const finish = () => {
    if (!draft) return;
    draft.pending = false;
    render();
  };
  const running = runNativeAction(IMPORT_KEY, () => commands.importChampPdf(), {
    done(text) {
      if (!draft || draft.category !== category) return finish();
      const rows = standingsFor(text, category);
      if (!rows.length) {
        draft.message = t('cp_no_rows', { category });
        return finish();
      }
      const bikes = categoryBikes(raceState.view().snapshot.bikes, category);
      Object.assign(draft, { rows, mapping: matchTeams(rows, bikes, category, rememberedMapping()), message: t('cp_read', { count: rows.length }) });
      return finish();
    },
    failed(message) {
      // The previous standings stay; the window says why nothing was read.
      if (draft) draft.message = message;
      finish();
    },
    failureTitle: t('cp_import_failed'),
  });
  // A cancelled dialog ("Annulé") changes nothing.
  running?.then(() => {
    if (!draft?.pending) return;
    draft.message = '';
    finish();
  });
}

function saveDraft() {
  const { category, rows, mapping } = draft;
  if (rows) {
    champStandings.set({ ...champStandings.get(), [category]: { rows, importedAt: new Date().toISOString().slice(0, 10) } });
    const remembered = rememberedMapping();
    rows.forEach((row, index) => {
      const key = teamKey(category, row);
      if (mapping.has(index)) remembered.set(key, mapping.get(index));
      else remembered.delete(key);
    });
    champMapping.set([...remembered]);
  }
  champRace.set(draft.race);
  closeOverlay(modal);
}

export function openChampImport(category = 'EWC') {
  if (!modal) {
    modal = el('div', { class: 'modal-overlay', attrs: { id: 'champImportModal' } }, el('div', { class: 'modal modal-champ' }));
    document.body.append(modal);
  }
  const race = champRace.get();
  draft = {
    category, rows: null, mapping: new Map(), message: '', pending: false,
    race: { grid: Object.fromEntries(CATEGORIES.map((name) => [name, [...(race.grid[name] ?? [])]])), lastRound: race.lastRound, length: race.length },
  };
  render();
  openOverlay(modal, { onClose: () => { draft = null; } });
}
