// "Temps aux stands": each selected bike's stops with their seconds and the stints they
// separate, the count and the mean; a click on a stop edits its note.
import { el } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { showToast } from '../core/toast.js';
import { pitTable, teamFirstWord } from '../logic/pit_table.js';
import { stintLabel } from '../logic/stints.js';
import { saveNote } from '../notes/index.js';
import { cellEditor } from './cell_editor.js';
import { choice, group } from './controls.js';
import { bikeDot } from './detail_tools.js';
import { part } from './host.js';
import { registerView } from './registry.js';

function stopCell(row, stop, editor, lang) {
  const key = `${row.number}:${stop.inLap}`;
  const cell = el('td', {
    class: ['vw-num', 'pit-cell', stop.shortest ? 'best-stint' : null],
    data: { edit: key },
    attrs: { title: [
      t('vw_pit_tip', { before: stintLabel(stop.before.number, lang), beforeLaps: stop.before.laps ?? '?', after: stintLabel(stop.after.number, lang), afterLaps: stop.after.laps ?? '?', lap: stop.inLap }),
      stop.seconds !== null && !stop.official ? t('vw_pit_estimated') : null,
    ].filter(Boolean).join(' · ') },
  },
  el('span', { text: stop.seconds === null ? '' : `${stop.seconds}s` }),
  el('small', { text: `${stintLabel(stop.before.number, lang)}\u2192${stintLabel(stop.after.number, lang)}` }),
  stop.note ? el('div', { class: 'pit-note-txt', text: stop.note }) : null);
  cell.addEventListener('click', () => editor.start({
    key, cell, value: stop.note, placeholder: t('vw_pit_note_ph'), width: '130px',
    onCommit: (text) => {
      const result = saveNote('stop', row.number, stop.inLap, text);
      if (result.error) showToast({ title: t('vw_note_failed'), message: result.error, kind: 'error' });
      return !result.error;
    },
  }));
  return cell;
}

function createPitStops(host) {
  const hidden = new Set();
  const editor = cellEditor();
  const chips = el('span', { class: 'ft-grp' });
  let chipSignature = null;
  host.options.append(choice('vw_pit_view', [['table', 'vw_pit_table']], 'table', () => {}), group('vw_pit_team', chips));
  host.onRelease(() => editor.close());

  function updateChips(frame) {
    const bikes = frame.bikes.map((number) => frame.view.snapshot.bikes.find((bike) => bike.number === number)).filter(Boolean);
    for (const number of [...hidden]) if (!frame.bikes.includes(number)) hidden.delete(number);
    const signature = bikes.map((bike) => `${bike.number} ${bike.team}`).join('\u001f');
    if (signature !== chipSignature) {
      chipSignature = signature;
      chips.replaceChildren(...bikes.map((bike) => {
        const chip = el('button', { class: 'ftbtn', attrs: { type: 'button' }, data: { value: bike.number }, text: `#${bike.number} ${teamFirstWord(bike.team)}`.trim() });
        chip.addEventListener('click', () => {
          if (hidden.has(bike.number)) hidden.delete(bike.number);
          else hidden.add(bike.number);
          host.refresh();
        });
        return chip;
      }));
    }
    for (const chip of chips.children) chip.classList.toggle('on', !hidden.has(chip.dataset.value));
  }

  return {
    render(frame) {
      updateChips(frame);
      const wrap = host.wrap('pitTableWrap');
      const table = part(wrap, 'pitTable', 'table', { class: 'vt pit-table' });
      const model = pitTable(frame.view, frame.bikes, { hidden });
      const stops = Array.from({ length: model.columns }, (_, i) => i + 1);
      editor.redraw(table, () => table.replaceChildren(
        el('thead', {}, el('tr', {},
          el('th', { text: t('vw_pit_col_bike') }), el('th', { text: t('vw_pit_col_team') }),
          stops.map((n) => el('th', { text: t('vw_pit_col_stop', { n }) })),
          el('th', { text: t('vw_pit_col_count') }), el('th', { text: t('vw_pit_col_mean') }))),
        el('tbody', {}, model.rows.map((row) => el('tr', {},
          el('td', {}, bikeDot(row.number), el('b', { text: `#${row.number}` })),
          el('td', { text: row.team }),
          stops.map((n) => (row.stops[n - 1] ? stopCell(row, row.stops[n - 1], editor, frame.lang) : el('td'))),
          el('td', { class: 'vw-num', text: String(row.count) }),
          el('td', { class: 'vw-num', text: row.meanSeconds === null ? '' : `${row.meanSeconds}s` })))),
      ));
    },
  };
}

registerView({ id: 'pitstops', tab: 'vw_tab_pitstops', surface: 'pitTableWrap', create: createPitStops });
