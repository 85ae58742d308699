// The Comparatif Q/C workspace: the top speed and the best sectors of qualifying against
// those of the race (logic/qc_comparison.js), as a table, a bar chart of the V-max gaps
// and a scatter of the two speeds, with the team chips, a CSV export and the printed
// comparison report.
import { el, fill } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { themedChart } from '../core/charts.js';
import { printPage, printPages } from '../core/print.js';
import { PRINT_INK, printAxis, printChart } from '../core/print_charts.js';
import { saveCsvExport } from '../files/export.js';
import {
  DEFAULT_OPTIONS, MEASURES, ORANGE_KMH, RED_KMH, SPEED_FLOORS, TIME_CEILINGS, TOW_WINDOWS, comparisonPair, comparisonTable,
} from '../logic/qc_comparison.js';
import { NO_VALUE, signedNumber } from '../logic/view_format.js';
import { myTeam } from '../settings/values.js';
import {
  addRaces, button, categoryChoices, checkbox, labelled, loadedSessions, select, table, wrap,
} from './common.js';

const state = { ...DEFAULT_OPTIONS, teams: null };
const charts = [];
const SEVERITY_TOKENS = { green: '--go', orange: '--warn', red: '--danger' };

const kmh = (value) => (value === null ? NO_VALUE : value.toFixed(1));
const gapText = (value) => (value === null ? NO_VALUE : signedNumber(value, 1));
const sectorText = (value) => (value === null ? NO_VALUE : signedNumber(value, 3));

function rerender(change) {
  Object.assign(state, change);
  renderComparison();
}

function chip(label, on, onClick, title = '') {
  const node = el('button', { class: `cmp-chip${on ? ' on' : ''}`, attrs: { type: 'button', title }, text: label });
  node.addEventListener('click', onClick);
  return node;
}

function chips(teams) {
  const own = myTeam.get();
  const chosen = state.teams;
  return el('div', { class: 'cmp-chips' },
    chip(t('cmp_all_teams'), chosen === null, () => rerender({ teams: null })),
    chip(t('cmp_my_team'), chosen !== null && own.length > 0 && chosen.length === own.length && own.every((n) => chosen.includes(n)),
      () => (own.length ? rerender({ teams: own.slice() }) : null), own.length ? '' : t('cmp_my_team_none')),
    ...teams.map(({ number, team }) => chip(`#${number}`, chosen !== null && chosen.includes(number), () => {
      const next = new Set(chosen ?? []);
      if (next.has(number)) next.delete(number);
      else next.add(number);
      rerender({ teams: next.size ? [...next] : null });
    }, team)));
}

function heads(sectors) {
  return [
    { text: t('cmp_col_entity') }, { text: t('sc_col_cat') },
    { text: t('cmp_col_vq'), className: 'sc-num' }, { text: t('cmp_col_vr'), className: 'sc-num' },
    { text: t('cmp_col_gap'), className: 'sc-num' },
    ...Array.from({ length: sectors }, (_, index) => ({ text: t('cmp_col_sector', { n: index + 1 }), className: 'sc-num' })),
  ];
}

function rowsOf(result, { sub = true } = {}) {
  const own = new Set(myTeam.get());
  return result.rows.flatMap((row) => {
    const mine = own.has(row.number);
    const main = el('tr', { class: mine ? 'cmp-mine' : '' },
      el('td', { attrs: { title: row.team } }, `${mine ? '🎯 ' : ''}${row.label}`, row.team && row.label !== row.team ? el('small', { text: ` ${row.team}` }) : null),
      el('td', { text: row.cls || NO_VALUE }),
      el('td', { class: 'sc-num', text: kmh(row.qualifying.speed) }),
      el('td', { class: 'sc-num', text: kmh(row.race.speed) }),
      el('td', { class: `sc-num cmp-gap cmp-${row.severity ?? 'none'}`, text: gapText(row.gap) }),
      ...row.sectorGaps.slice(0, result.sectors).map((gap) => el('td', { class: 'sc-num', text: sectorText(gap) })));
    if (!sub) return [main];
    const detail = el('tr', { class: 'cmp-sub' }, el('td', {
      attrs: { colspan: String(5 + result.sectors) },
      text: t('cmp_sub', { q: row.qualifying.laps, r: row.race.laps, tow: row.race.towed + row.qualifying.towed }),
    }));
    return [main, detail];
  });
}

// The two charts' configurations, for the screen (the theme's colours, through each data
// set's token) and for the report (the same tokens in print colours). `outline`: the
// border of the user's own bikes' bars (the screen's is set on the chart once made).
function gapChartConfig(rows, { outline, axis = (title, extra = {}) => ({ ...extra, ...(title ? { title: { display: true, text: title } } : {}) }) }) {
  const own = new Set(myTeam.get());
  const line = (value, colourToken) => ({
    type: 'line', data: rows.map(() => value), colourToken, borderDash: [5, 4], borderWidth: 1, pointRadius: 0, fill: false,
  });
  return {
    type: 'bar',
    data: {
      labels: rows.map((row) => `${own.has(row.number) ? '🎯 ' : ''}${row.label}`),
      datasets: [
        ...['green', 'orange', 'red'].map((level) => ({
          type: 'bar', label: level, data: rows.map((row) => (row.severity === level ? row.gap : null)), colourToken: SEVERITY_TOKENS[level],
          borderColor: outline,
          borderWidth: rows.map((row) => (own.has(row.number) ? 2 : 0)), stack: 'gap', skipNull: true,
        })),
        line(ORANGE_KMH, '--warn'), line(RED_KMH, '--danger'),
      ],
    },
    options: { animation: false, responsive: false, plugins: { legend: { display: false } }, scales: { x: axis('', { stacked: true }), y: axis('km/h') } },
  };
}

function scatterChartConfig(rows, { axis = (title, extra = {}) => ({ ...extra, title: { display: true, text: title } }) } = {}) {
  const speeds = rows.flatMap((row) => [row.qualifying.speed, row.race.speed]);
  const low = Math.floor(Math.min(...speeds) - 2);
  const high = Math.ceil(Math.max(...speeds) + 2);
  return {
    type: 'scatter',
    data: {
      datasets: [
        { label: 'Q/C', data: rows.map((row) => ({ x: row.race.speed, y: row.qualifying.speed })), colourToken: '--data-3', pointRadius: 4 },
        { type: 'line', label: '=', data: [{ x: low, y: low }, { x: high, y: high }], colourToken: '--dim', borderDash: [4, 4], pointRadius: 0, borderWidth: 1 },
      ],
    },
    options: {
      animation: false, responsive: false, plugins: { legend: { display: false } },
      scales: { x: axis(t('cmp_col_vr'), { min: low, max: high }), y: axis(t('cmp_col_vq'), { min: low, max: high }) },
    },
  };
}

const charted = (result) => result.rows.filter((row) => row.gap !== null);

function drawCharts(barHost, scatterHost, result) {
  for (const chart of charts.splice(0)) chart.destroy();
  if (!globalThis.Chart || !result.rows.length) return;
  const bars = el('canvas', { attrs: { width: '640', height: '260' } });
  const scatter = el('canvas', { attrs: { width: '360', height: '260' } });
  fill(barHost, el('h3', { text: t('cmp_chart_gap') }), bars);
  fill(scatterHost, el('h3', { text: t('cmp_chart_scatter') }), scatter);
  const rows = charted(result);
  charts.push(themedChart(bars, gapChartConfig(rows, {})));
  // The user's own bikes are outlined in white.
  for (const dataset of charts[0].data.datasets.slice(0, 3)) dataset.borderColor = '#FFFFFF';
  charts[0].update('none');
  charts.push(themedChart(scatter, scatterChartConfig(rows)));
}

// The report's two charts, drawn anew in print colours; the user's own bikes are
// outlined in ink (white would not show on paper).
function reportCharts(result) {
  const rows = charted(result);
  if (!rows.length) return [];
  const gap = { width: 700, height: 280 };
  const scatter = { width: 420, height: 300 };
  return [
    { ...gap, src: printChart(gapChartConfig(rows, { outline: PRINT_INK, axis: printAxis }), gap) },
    { ...scatter, src: printChart(scatterChartConfig(rows, { axis: printAxis }), scatter) },
  ].filter((chart) => chart.src);
}

function csvRows(result) {
  return [
    [t('cmp_col_entity'), t('qf_col_team'), t('sc_col_cat'), t('cmp_col_vq'), t('cmp_col_vr'), t('cmp_col_gap'),
      ...Array.from({ length: result.sectors }, (_, index) => t('cmp_col_sector', { n: index + 1 })), 'laps Q', 'laps C'],
    ...result.rows.map((row) => [row.label, row.team, row.cls, row.qualifying.speed, row.race.speed,
      row.gap === null ? '' : Number(row.gap.toFixed(2)),
      ...row.sectorGaps.slice(0, result.sectors).map((gap) => (gap === null ? '' : Number(gap.toFixed(3)))),
      row.qualifying.laps, row.race.laps]),
  ];
}

function report(pair, result) {
  const images = reportCharts(result).map((chart) => el('img', {
    class: 'print-chart', attrs: { src: chart.src, alt: '', width: String(chart.width), height: String(chart.height) },
  }));
  printPages([printPage(t('cmp_report_title'), `${pair.label} · ${pair.qualifying.map((entry) => entry.name).join(' + ')} ↔ ${pair.race.name}`,
    el('table', { class: 'print-table' },
      el('thead', {}, el('tr', {}, ...heads(result.sectors).map((head) => el('th', { text: head.text })))),
      el('tbody', {}, ...rowsOf(result, { sub: false }))),
    ...images)], { title: t('cmp_report_title') });
}

export function renderComparison() {
  const host = wrap('compareWrap');
  if (!host) return;
  const { pair, counts } = comparisonPair(loadedSessions.get());
  const result = comparisonTable(pair, state);
  const all = comparisonTable(pair, { ...state, category: '', teams: null, suspectsOnly: false });
  const categories = [...new Set(all.rows.map((row) => row.cls).filter(Boolean))].sort();
  const tools = el('div', { class: 'sc-tools' },
    labelled('sc_category', select(categoryChoices(categories), state.category, (value) => rerender({ category: value }))),
    labelled('cmp_measure', select(MEASURES.map((measure) => [measure, t(`cmp_measure_${measure}`)]), state.measure, (value) => rerender({ measure: value }))),
    labelled('cmp_grouping', select([['team', t('cmp_by_team')], ['rider', t('cmp_by_rider')]], state.grouping, (value) => rerender({ grouping: value }))),
    labelled('cmp_speed_floor', select(SPEED_FLOORS.map((value) => [String(value), `${value} %`]), String(state.speedFloor), (value) => rerender({ speedFloor: Number(value) }))),
    labelled('cmp_time_ceiling', select(TIME_CEILINGS.map((value) => [String(value), `${value} %`]), String(state.timeCeiling), (value) => rerender({ timeCeiling: Number(value) }))),
    labelled('cmp_tow', select(TOW_WINDOWS.map((value) => [String(value), `${value} s`]), String(state.towWindow), (value) => rerender({ towWindow: Number(value) }))),
    checkbox('cmp_exclude_tow', state.excludeTow, (value) => rerender({ excludeTow: value })),
    checkbox('cmp_suspects', state.suspectsOnly, (value) => rerender({ suspectsOnly: value })),
    el('span', { class: 'sc-gap' }),
    button('sc_add', addRaces),
    button('sc_csv', () => saveCsvExport(csvRows(result), 'comparatif-qc'), { disabled: !result.rows.length }),
    button('sc_print', () => report(pair, result), { disabled: !result.rows.length }));
  const barHost = el('div', { class: 'cmp-chart' });
  const scatterHost = el('div', { class: 'cmp-chart' });
  let body;
  if (!pair) body = el('p', { class: 'sc-empty cmp-need', text: t('cmp_need') });
  else if (!result.rows.length) body = el('p', { class: 'sc-empty', text: t('cmp_no_rows') });
  else {
    body = el('div', {}, el('div', { class: 'sc-scroll' }, table(heads(result.sectors), rowsOf(result), { className: 'cmp-table' })),
      el('div', { class: 'cmp-charts' }, barHost, scatterHost));
  }
  fill(host,
    el('div', { class: 'sc-head' }, el('h2', { text: t('cmp_title') }),
      el('span', { class: 'sc-count cmp-count', text: t('cmp_count', counts) })),
    tools,
    pair ? chips(all.teams) : null,
    body);
  if (pair && result.rows.length) drawCharts(barHost, scatterHost, result);
}
