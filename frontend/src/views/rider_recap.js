// "Récap Pilote": seat time per rider with the rider on the bike, then each rider's
// stints with their mean, laps and σ.
import { el } from '../core/dom.js';
import { t, tCount } from '../core/i18n.js';
import { bikeColourToken } from '../logic/bike_colours.js';
import { formatSigma } from '../logic/clean_laps.js';
import { riderRecap } from '../logic/rider_recap.js';
import { stintLabel } from '../logic/stints.js';
import { NO_VALUE, seatTimeText, timeText } from '../logic/view_format.js';
import { checkbox } from './controls.js';
import { part } from './host.js';
import { registerView } from './registry.js';

const dot = (number) => el('i', { class: 'vw-dot', style: { background: `var(${bikeColourToken(number)})` } });
const nameOf = (rider) => rider.name || t('vw_rider_n', { n: rider.di });

function seatBlock(bike) {
  const colour = `var(${bikeColourToken(bike.number)})`;
  return el('div', { class: 'dt-bike' },
    el('div', { class: 'dt-head' }, dot(bike.number), `#${bike.number} ${bike.team}`, t('vw_dt_seat_time')),
    bike.riders.map((rider) => el('div', { class: 'dt-line' },
      el('span', { class: 'dt-name' }, el('span', { text: nameOf(rider), attrs: { title: nameOf(rider) } }),
        rider.onTrack !== null ? el('span', { class: 'dt-badge', text: `${t('vw_dt_on_track')} ${seatTimeText(rider.onTrack)}` }) : null),
      el('div', { class: 'dt-bar' }, el('div', { class: 'dt-fill', style: { width: `${rider.share}%`, background: colour } })),
      el('b', { class: 'vw-num', text: seatTimeText(rider.seconds) }),
      el('span', { class: 'dt-meta', text: `${rider.share}%` }),
      el('span', { class: 'dt-meta', text: [
        tCount('vw_dt_stints', rider.stints),
        rider.longestRun >= 2 ? `${rider.longestRun} ${t('vw_dt_consecutive')}` : null,
      ].filter(Boolean).join(' · ') }))));
}

function stintCell(cell) {
  if (!cell) return el('td', { class: 'vw-num', text: NO_VALUE });
  return el('td', { class: ['vw-num', cell.best ? 'best-stint' : null] },
    el('span', { text: timeText(cell.meanMs) }),
    el('small', { text: tCount('vw_laps_short', cell.laps) }),
    el('small', { class: cell.band ? `sg-${cell.band}` : null, text: formatSigma(cell.sigmaMs) }));
}

function createRiderRecap(host) {
  const state = { exclude: true, finishersOnly: false };
  host.options.append(
    checkbox('vw_exclude', state.exclude, (on) => {
      state.exclude = on;
      host.refresh();
    }),
    checkbox('vw_finishers_only', state.finishersOnly, (on) => {
      state.finishersOnly = on;
      host.refresh();
    }),
  );
  return {
    render(frame) {
      const wrap = host.wrap('driverAvgWrap');
      const seat = part(wrap, 'driverTimeHost');
      const table = part(wrap, 'driverAvgTable', 'table', { class: 'vt' });
      const recap = riderRecap(frame.view, frame.bikes, {
        percent: frame.percent, exclude: state.exclude, finishersOnly: state.finishersOnly, clock: frame.clock, now: frame.now,
      });
      seat.replaceChildren(...recap.bikes.map(seatBlock));
      const stints = Array.from({ length: recap.stintCount }, (_, i) => i + 1);
      const head = el('thead', {}, el('tr', {},
        el('th', { text: t('vw_dt_col_bike') }), el('th', { text: t('vw_dt_col_rider') }),
        stints.map((number) => el('th', { text: stintLabel(number) })),
        el('th', { text: t('vw_dt_col_stints') })));
      const body = el('tbody', {}, recap.bikes.flatMap((bike) => bike.rows.map((row) => el('tr', {},
        el('td', {}, dot(bike.number), `#${bike.number}`),
        el('td', { text: nameOf(row) }),
        stints.map((number) => stintCell(row.cells.get(number))),
        el('td', { class: 'vw-num', text: String(row.stints) })))));
      table.replaceChildren(head, body);
    },
  };
}

registerView({ id: 'driveravg', tab: 'vw_tab_driveravg', surface: 'driverAvgWrap', national: true, create: createRiderRecap });
