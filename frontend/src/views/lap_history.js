// "Historique tours": the last laps of the selected bikes, with the filters by category,
// team and rider, pit laps written "PIT IN" / "PIT OUT", and the live-timing colours.
import { el } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { registerHandlers } from '../core/registry.js';
import { sectorCount } from '../logic/best_sectors.js';
import { COUNTS, lapHistory } from '../logic/lap_history.js';
import { stintLabel } from '../logic/stints.js';
import { NO_VALUE, speedText, timeText } from '../logic/view_format.js';
import { bikeOf } from '../logic/view_data.js';
import { group, label, relabel, writeLegend } from './controls.js';
import { categoryItems, filterButtons } from './detail_tools.js';
import { part } from './host.js';
import { registerView } from './registry.js';

const MARK_CLASS = { pb: 'clap-g', cat: 'clap-p' };
// Every lap history shown, for the markup's "✕".
const clearers = new Set();
registerHandlers({ clearHistFilters: () => clearers.forEach((clear) => clear()) });

function timeCell(row) {
  if (row.kind === 'pitIn') {
    return el('td', { class: 'vw-num hist-pit', attrs: row.realMs === null ? {} : { title: t('vw_hist_real_time', { time: timeText(row.realMs) }) }, text: 'PIT IN' });
  }
  if (row.kind === 'pitOut') {
    return el('td', { class: 'vw-num hist-pit clap-g', attrs: row.realMs === null ? {} : { title: t('vw_hist_real_time', { time: timeText(row.realMs) }) }, text: 'PIT OUT' });
  }
  return el('td', { class: ['vw-num', MARK_CLASS[row.marks.time] ?? null], text: timeText(row.ms) });
}

function createLapHistory(host) {
  const filters = { cats: new Set(), teams: new Set(), riders: new Set() };
  const state = { count: 10 };
  const refresh = () => host.refresh();
  let holders = null;
  const clear = () => {
    for (const set of Object.values(filters)) set.clear();
    refresh();
  };
  clearers.add(clear);
  host.onRelease(() => clearers.delete(clear));
  const countSelect = el('select', { class: 'vw-sel' }, COUNTS.map((count) => el('option', { value: String(count), text: String(count) })));
  countSelect.value = String(state.count);
  countSelect.addEventListener('change', () => {
    state.count = Number(countSelect.value);
    refresh();
  });
  host.options.append(group(null, label('vw_hist_count', 'span', { class: 'fb-lbl' }), countSelect));

  function filterHolders(wrap) {
    const bar = part(wrap, 'histFilters', 'div', { class: 'hist-filters' });
    const cats = part(bar, 'histCatBtns', 'div', { class: 'ft-grp' });
    const teams = part(bar, 'histTeamBtns', 'div', { class: 'ft-grp' });
    const riders = part(bar, 'histDriverBtns', 'div', { class: 'ft-grp' });
    if (holders?.cats !== cats) {
      holders = {
        cats,
        update: {
          cats: filterButtons(cats, filters.cats, refresh),
          teams: filterButtons(teams, filters.teams, refresh),
          riders: filterButtons(riders, filters.riders, refresh),
        },
      };
    }
    return holders.update;
  }

  return {
    render(frame) {
      const { view } = frame;
      const wrap = host.wrap('historyWrap');
      const update = filterHolders(wrap);
      // The filter row's labels are the markup's, in French: they follow the language here.
      relabel(part(wrap, 'histFilters'));
      const table = part(wrap, 'historyTable', 'table', { class: 'vt' });
      const bikes = frame.bikes.map((number) => bikeOf(view, number)).filter(Boolean);
      const riders = [];
      for (const bike of bikes) {
        (Array.isArray(bike.drivers) ? bike.drivers : []).forEach((name, i) => {
          riders.push({ value: `${bike.number}:${i + 1}`, text: `#${bike.number} ${name || i + 1}`, colour: frame.palette.riderColour(bike.number, i) });
        });
      }
      update.cats(categoryItems(bikes));
      update.teams(bikes.map((bike) => ({ value: bike.number, text: `#${bike.number} ${String(bike.team ?? '')}`.trim() })));
      update.riders(riders.map(({ colour, ...item }) => item));
      writeLegend(host.legend, riders.map((rider) => ({ colour: rider.colour, text: rider.text })));

      const sectors = sectorCount(view.snapshot.cols.i4, view.passings);
      const rows = lapHistory(view, frame.bikes, { filters, count: state.count, sectors });
      const head = el('tr', {},
        ['vw_hist_col_number', 'vw_hist_col_team', 'vw_hist_col_rider', 'vw_hist_col_stint', 'vw_hist_col_lap', 'vw_hist_col_time'].map((key) => el('th', { text: t(key) })),
        Array.from({ length: sectors }, (_, s) => el('th', { text: `S${s + 1}` })),
        el('th', { text: t('vw_hist_col_speed') }));
      const body = rows.map((row) => el('tr', { class: row.kind === 'missing' ? 'hist-missing' : null, attrs: row.kind === 'missing' ? { title: t('vw_hist_missing') } : {} },
        el('td', {}, el('i', { class: 'vw-dot', style: { background: frame.palette.riderColour(row.number, (row.di ?? 1) - 1) } }), el('b', { text: row.number })),
        el('td', { class: 'vw-name', text: row.team, attrs: { title: row.team } }),
        el('td', { class: 'vw-name', text: row.rider || (row.di ? t('vw_rider_n', { n: row.di }) : NO_VALUE) }),
        el('td', { text: stintLabel(row.stint, frame.lang) }),
        el('td', { class: 'vw-num', text: String(row.lap) }),
        timeCell(row),
        row.sectors.map((ms, s) => el('td', { class: ['vw-num', MARK_CLASS[row.marks.sectors[s]] ?? null], text: timeText(ms) })),
        el('td', { class: 'vw-num', text: row.kind === 'missing' ? NO_VALUE : speedText(row.speed) })));
      table.replaceChildren(el('thead', {}, head), el('tbody', {}, body));
    },
  };
}

registerView({ id: 'history', tab: 'vw_tab_history', surface: 'historyWrap', national: true, create: createLapHistory });
