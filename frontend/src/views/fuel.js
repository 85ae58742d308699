// "Consommation essence": each stint's consumption (tank ÷ laps), kept or struck
// through, per rider with his mean, then the bike's mean and how many stints it kept.
// A click on a stint's value corrects it (the corrected value then counts everywhere);
// its 📝 edits the stint's note.
import { el } from '../core/dom.js';
import { t, tCount } from '../core/i18n.js';
import { showToast } from '../core/toast.js';
import { consumptionText } from '../logic/fuel.js';
import { fuelTable } from '../logic/fuel_table.js';
import { parseConsumption } from '../logic/session_notes.js';
import { stintLabel } from '../logic/stints.js';
import { tankCapacity } from '../settings/values.js';
import { saveCorrection, saveNote } from '../notes/index.js';
import { cellEditor } from './cell_editor.js';
import { bikeDot } from './detail_tools.js';
import { part } from './host.js';
import { registerView } from './registry.js';

function reasonText(stint, reference) {
  if (stint.corrected !== null) return t('vw_fuel_corrected', { value: consumptionText(stint.computed) });
  if (stint.reason === 'lap0') return t('vw_fuel_excl_lap0');
  if (stint.reason === 'running') return t('vw_fuel_excl_running');
  if (stint.reason === 'short') return t('vw_fuel_excl_short', { laps: reference });
  return t('vw_fuel_cell_tip');
}

function refused(tank) {
  showToast({ title: t('vw_fuel_refused_title'), message: t('vw_fuel_refused', { tank }), kind: 'error' });
}

function stintCell(bike, stint, editor, tank) {
  const fixKey = `fix:${bike.number}:${stint.firstLap}`;
  const noteKey = `note:${bike.number}:${stint.firstLap}`;
  const editable = !stint.lap0;
  const noteSlot = el('div', { class: 'fuel-note-slot', data: { edit: noteKey } },
    stint.note ? el('div', { class: 'pit-note-txt', text: stint.note }) : null);
  const icon = editable ? el('button', { class: 'fuel-note-btn', attrs: { type: 'button', title: t('vw_fuel_note_tip'), 'aria-label': t('vw_fuel_note_tip') }, text: '📝' }) : null;
  const cell = el('td', {
    class: ['vw-num', editable ? 'fuel-cell' : null, stint.corrected !== null ? 'fuel-fixed' : null],
    data: editable ? { edit: fixKey } : {},
    attrs: { title: reasonText(stint, bike.fuel.reference) },
  },
  el('span', { class: stint.kept ? null : 'fuel-excl', text: consumptionText(stint.value) }),
  el('small', { class: 'fuel-laps' }, tCount('vw_laps_short', stint.laps), icon),
  noteSlot);
  if (!editable) return cell;
  icon.addEventListener('click', (event) => {
    event.stopPropagation();
    editor.start({
      key: noteKey, cell: noteSlot, value: stint.note, placeholder: t('vw_fuel_note_ph'), width: '130px',
      onCommit: (text) => {
        const result = saveNote('stint', bike.number, stint.firstLap, text);
        if (result.error) showToast({ title: t('vw_note_failed'), message: result.error, kind: 'error' });
        return !result.error;
      },
    });
  });
  cell.addEventListener('click', () => editor.start({
    key: fixKey, cell, value: stint.corrected === null ? '' : String(stint.corrected), placeholder: t('vw_fuel_fix_ph'), width: '90px',
    onCommit: (text) => {
      const typed = parseConsumption(text, tank);
      if (typed.error) {
        refused(tank);
        return false;
      }
      const result = saveCorrection(bike.number, stint.firstLap, typed.clear ? null : typed.value);
      if (result.error) showToast({ title: t('vw_note_failed'), message: result.error, kind: 'error' });
      return !result.error;
    },
  }));
  return cell;
}

function createFuel(host) {
  const editor = cellEditor();
  host.onRelease(() => editor.close());
  return {
    render(frame) {
      const tank = tankCapacity.get();
      const wrap = host.wrap('fuelWrap');
      const note = part(wrap, 'fuelNote', 'div', { class: 'view-note' });
      const table = part(wrap, 'fuelTable', 'table', { class: 'vt' });
      note.textContent = t('vw_fuel_note', { tank });
      const model = fuelTable(frame.view, frame.bikes, { tank });
      const columns = Array.from({ length: model.columns }, (_, i) => i + 1);
      const rows = model.bikes.flatMap((bike) => [
        ...bike.rows.map((row) => el('tr', {},
          el('td', {}, bikeDot(bike.number), el('b', { text: `#${bike.number}` })),
          el('td', { text: row.name || t('vw_rider_n', { n: row.di ?? '?' }) }),
          columns.map((number) => {
            const stint = row.cells.get(number);
            return stint ? stintCell(bike, stint, editor, tank) : el('td', { class: 'vw-num fuel-none', text: '\u2014' });
          }),
          el('td', { class: 'vw-num', text: consumptionText(row.mean) }))),
        el('tr', { class: 'fuel-bike-row' },
          el('td', {}, bikeDot(bike.number), el('b', { text: `#${bike.number}` })),
          el('td', { text: `${t('vw_fuel_bike_avg')} (${tCount('vw_fuel_kept', bike.fuel.total, { kept: bike.fuel.kept })})` }),
          columns.map(() => el('td')),
          el('td', { class: 'vw-num' }, el('span', { class: 'fuel-avg', text: consumptionText(bike.fuel.mean) }),
            bike.fuel.lapsPerTank ? el('small', { text: t('vw_fuel_laps_tank', { laps: bike.fuel.lapsPerTank.toFixed(1) }) }) : null)),
      ]);
      editor.redraw(table, () => table.replaceChildren(
        el('thead', {}, el('tr', {},
          el('th', { text: t('vw_fuel_col_bike') }), el('th', { text: t('vw_fuel_col_rider') }),
          columns.map((number) => el('th', { text: stintLabel(number, frame.lang) })),
          el('th', { text: t('vw_fuel_col_mean') }))),
        el('tbody', {}, rows)));
    },
  };
}

registerView({ id: 'fuel', tab: 'vw_tab_fuel', surface: 'fuelWrap', watch: ['setting:tankCapacity'], create: createFuel });
