// "Top chronos / relais": the field's fastest laps or best stint means, within a window
// of race time and the chosen categories. The whole field counts, so the view needs no
// selected bike.
import { el } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { sectorCount } from '../logic/best_sectors.js';
import { stintLabel } from '../logic/stints.js';
import { COUNTS, WINDOWS, bestStints, fastestLaps, windowKey, windowOf } from '../logic/top_chrono.js';
import { speedText, timeText } from '../logic/view_format.js';
import { categoryFilter, choice, group, label } from './controls.js';
import { bikeDot, headRow } from './detail_tools.js';
import { part } from './host.js';
import { registerView } from './registry.js';

const riderOf = (row) => row.rider || t('vw_rider_n', { n: row.di ?? '?' });

// Rank, number, team, rider and stint: how both lists begin.
function leadCells(row, lang) {
  return [
    el('td', { class: 'vw-num', text: String(row.rank) }),
    el('td', {}, bikeDot(row.number), el('b', { text: row.number })),
    el('td', { class: 'vw-name', text: row.team, attrs: { title: row.team } }),
    el('td', { class: 'vw-name', text: riderOf(row), attrs: { title: riderOf(row) } }),
    el('td', { text: stintLabel(row.stint, lang) }),
  ];
}

function lapRows(rows, sectors, lang) {
  return rows.map((row, i) => el('tr', {}, leadCells(row, lang),
    el('td', { class: 'vw-num', text: String(row.lap) }),
    el('td', { class: ['vw-num', i === 0 ? 'bs-best' : null], text: timeText(row.ms) }),
    row.sectors.slice(0, sectors).map((ms) => el('td', { class: 'vw-num', text: timeText(ms) })),
    el('td', { class: 'vw-num', text: speedText(row.speed) })));
}

function stintRows(rows, lang) {
  return rows.map((row, i) => el('tr', {}, leadCells(row, lang),
    el('td', { class: 'vw-num', text: String(row.laps) }),
    el('td', { class: 'vw-num', text: `${row.firstLap}–${row.lastLap}` }),
    el('td', { class: ['vw-num', i === 0 ? 'bs-best' : null], text: timeText(row.mean) }),
    el('td', { class: 'vw-num', text: timeText(row.best) })));
}

function createTopChrono(host) {
  const state = { kind: 'laps', count: 10, window: 'all' };
  const switchButtons = [['laps', 'vw_tc_laps'], ['stints', 'vw_tc_stints']].map(([value, key]) => {
    const button = el('button', { class: 'ftbtn', attrs: { type: 'button' }, data: { value, vt: key } });
    button.addEventListener('click', () => {
      state.kind = value;
      host.refresh();
    });
    return button;
  });
  const categories = categoryFilter(() => host.refresh());
  const windows = WINDOWS.map((window) => [windowKey(window), window ? null : 'vw_tc_all']);
  const windowSelect = choice('vw_tc_window', windows.map(([value, key]) => [value, key ?? 'vw_tc_all']), state.window, (value) => {
    state.window = value;
    host.refresh();
  });
  // The hour windows are figures, the same in both languages.
  for (const option of windowSelect.querySelectorAll('option')) {
    if (option.value !== 'all') {
      delete option.dataset.vt;
      option.textContent = `${option.value.replace('-', '–')} h`;
    }
  }
  host.options.append(
    el('span', { class: 'ft-grp' }, switchButtons),
    group(null, label('vw_tc_top'), (() => {
      const select = el('select', { class: 'vw-sel' }, COUNTS.map((count) => el('option', { value: String(count), text: String(count) })));
      select.value = String(state.count);
      select.addEventListener('change', () => {
        state.count = Number(select.value);
        host.refresh();
      });
      return select;
    })()),
    windowSelect,
    categories.node,
  );
  return {
    render(frame) {
      for (const button of switchButtons) button.classList.toggle('on', button.dataset.value === state.kind);
      categories.update(frame);
      const wrap = host.wrap('topChronoWrap');
      const table = part(wrap, 'topChronoTable', 'table', { class: 'vt' });
      const options = { count: state.count, window: windowOf(state.window), passes: categories.passes, percent: frame.percent };
      if (state.kind === 'laps') {
        const sectors = sectorCount(frame.view.snapshot.cols.i4, frame.view.passings);
        const rows = fastestLaps(frame.view, options);
        table.replaceChildren(
          headRow('vw_tc_col_rank', 'vw_tc_col_number', 'vw_tc_col_team', 'vw_tc_col_rider', 'vw_tc_col_stint', 'vw_tc_col_lap', 'vw_tc_col_time'),
          el('tbody', {}, lapRows(rows, sectors, frame.lang)));
        const head = table.querySelector('thead tr');
        for (let s = 1; s <= sectors; s += 1) head.append(el('th', { text: `S${s}` }));
        head.append(el('th', { text: t('vw_tc_col_speed') }));
      } else {
        table.replaceChildren(
          headRow('vw_tc_col_rank', 'vw_tc_col_number', 'vw_tc_col_team', 'vw_tc_col_rider', 'vw_tc_col_stint', 'vw_tc_col_laps', 'vw_tc_col_span', 'vw_tc_col_mean', 'vw_tc_col_best'),
          el('tbody', {}, stintRows(bestStints(frame.view, options), frame.lang)));
      }
    },
  };
}

registerView({ id: 'topchrono', tab: 'vw_tab_topchrono', surface: 'topChronoWrap', needsBikes: false, create: createTopChrono });
