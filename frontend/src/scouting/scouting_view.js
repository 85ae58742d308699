// The Scouting workspace: the riders of the loaded races rated out of 100
// (logic/scouting.js), sorted by any column, with a radar of up to four riders, the
// explanation of the calculation, a CSV export of the whole table and the printed
// recruitment report.
import { el, fill, setText } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { themedChart } from '../core/charts.js';
import { printPage, printPages } from '../core/print.js';
import { saveCsvExport } from '../files/export.js';
import { slowLapThreshold } from '../filters/settings.js';
import { LOW_SAMPLE_LAPS, SCOUT_AXES, scoutingRaces, scoutingTable } from '../logic/scouting.js';
import { NO_VALUE, signedNumber, signedSeconds } from '../logic/view_format.js';
import {
  addRaces, button, categoryChoices, checkbox, clearRaces, labelled, loadedSessions, select, table, wrap,
} from './common.js';

const AXIS_KEYS = { pace: 'sc_col_pace', best: 'sc_col_best', sigma: 'sc_col_sigma', warmup: 'sc_col_warmup' };
const RADAR_TOKENS = ['--data-1', '--data-3', '--data-6', '--data-9'];
const MAX_RADAR = 4;

const state = { category: '', minRaces: 1, finishersOnly: false, sort: 'score', descending: true, help: false, picked: [] };
let radar = null;

function rated() {
  return scoutingRaces(loadedSessions.get(), { threshold: slowLapThreshold.get() });
}

const percent = (ratio) => (ratio === null ? NO_VALUE : signedNumber((ratio - 1) * 100, 1, ' %'));
const sigmaText = (ms) => (ms === null ? NO_VALUE : `${(ms / 1000).toFixed(3)} s`);
const scoreText = (value) => (value === null ? NO_VALUE : String(Math.round(value)));

function riderLabel(row) {
  return row.name || t('sc_unnamed', { number: row.numbers.join(', ') });
}

function rawText(row, axis) {
  const value = row.raw[axis];
  if (axis === 'pace' || axis === 'best') return percent(value);
  if (axis === 'sigma') return sigmaText(value);
  return value === null ? NO_VALUE : signedSeconds(value);
}

function detailText(row) {
  return row.races.map((race) => t('sc_detail_race', {
    race: race.race,
    laps: race.laps,
    pace: percent(race.pace),
    best: percent(race.bestRel),
    sigma: sigmaText(race.sigma),
    warmup: race.warmup === null ? NO_VALUE : signedSeconds(race.warmup),
  })).join('\n');
}

const SORTERS = {
  name: (row) => riderLabel(row).toLowerCase(),
  cls: (row) => row.cls,
  raceCount: (row) => row.raceCount,
  laps: (row) => row.laps,
  score: (row) => row.score,
  tyre: (row) => row.tyre,
  wet: (row) => row.wet,
  ...Object.fromEntries(SCOUT_AXES.map((axis) => [axis, (row) => row.axes[axis]])),
};

function sorted(rows) {
  const read = SORTERS[state.sort] ?? SORTERS.score;
  const direction = state.descending ? -1 : 1;
  return rows.slice().sort((a, b) => {
    const x = read(a);
    const y = read(b);
    if (x === null && y === null) return 0;
    if (x === null) return 1;
    if (y === null) return -1;
    return (x < y ? -1 : x > y ? 1 : 0) * direction;
  });
}

function sortBy(key) {
  if (state.sort === key) state.descending = !state.descending;
  else {
    state.sort = key;
    state.descending = !['name', 'cls'].includes(key);
  }
  renderScouting();
}

function scoreCell(value, raw, title) {
  return el('td', { class: `sc-num sc-score${value === null ? ' sc-missing' : ''}`, attrs: { title: title ?? raw } },
    el('b', { text: scoreText(value) }), raw && raw !== NO_VALUE ? el('small', { text: raw }) : null);
}

function tyreCell(row) {
  const cell = el('td', { class: 'sc-num', attrs: { title: row.crescendo > 0 ? t('sc_crescendo') : '' } },
    row.tyre === null ? NO_VALUE : signedSeconds(row.tyre));
  if (row.crescendo > 0) {
    cell.append(' ', el('span', { class: 'sc-flame', style: { '--flame': String(row.crescendo.toFixed(2)) }, text: '🔥' }));
  }
  return cell;
}

function rowOf(row, index) {
  const flags = [];
  if (row.lowSample) flags.push(el('span', { attrs: { title: t('sc_low', { laps: LOW_SAMPLE_LAPS }) }, text: '⚠' }));
  if (row.mixed) flags.push(el('span', { attrs: { title: t('sc_mixed') }, text: '🌦' }));
  const picked = state.picked.indexOf(row.id);
  const line = el('tr', { class: picked >= 0 ? 'sc-picked' : '', data: { id: row.id } },
    el('td', { class: 'sc-num', text: String(index + 1) }),
    el('td', { class: 'sc-name' }, picked >= 0 ? el('i', { class: 'sc-dot', style: { background: `var(${RADAR_TOKENS[picked]})` } }) : null,
      el('span', { text: riderLabel(row) }), ...flags),
    el('td', { text: row.cls || NO_VALUE }),
    el('td', { text: row.numbers.map((number) => `#${number}`).join(' '), attrs: { title: row.teams.join(' / ') } }),
    el('td', { class: 'sc-num', text: String(row.raceCount) }),
    el('td', { class: 'sc-num', text: String(row.laps) }),
    ...SCOUT_AXES.map((axis) => scoreCell(row.axes[axis], rawText(row, axis))),
    scoreCell(row.score, '', detailText(row)),
    tyreCell(row),
    scoreCell(row.wet, row.wetRaw === null ? '' : percent(row.wetRaw)));
  line.addEventListener('click', () => pick(row.id));
  return line;
}

function pick(id) {
  const at = state.picked.indexOf(id);
  if (at >= 0) state.picked.splice(at, 1);
  else if (state.picked.length < MAX_RADAR) state.picked.push(id);
  renderScouting();
}

function drawRadar(host, rows) {
  const chosen = state.picked.map((id) => rows.find((row) => row.id === id)).filter(Boolean);
  state.picked = chosen.map((row) => row.id);
  radar?.destroy();
  radar = null;
  if (!chosen.length || !globalThis.Chart) {
    fill(host, el('p', { class: 'sc-hint', text: t('sc_radar_hint') }));
    return;
  }
  const canvas = el('canvas', { attrs: { width: '420', height: '320' } });
  const clear = el('button', { class: 'ftbtn sc-btn', attrs: { type: 'button', title: t('sc_radar_clear') }, text: t('sc_radar_clear') });
  clear.addEventListener('click', () => {
    state.picked = [];
    renderScouting();
  });
  const legend = el('div', { class: 'sc-legend' }, ...chosen.map((row, index) => el('span', {},
    el('i', { class: 'sc-dot', style: { background: `var(${RADAR_TOKENS[index]})` } }),
    `${riderLabel(row)} · ${scoreText(row.score)}`)), clear);
  fill(host, el('div', { class: 'sc-radar-box' }, canvas), legend);
  radar = themedChart(canvas, {
    type: 'radar',
    data: {
      labels: SCOUT_AXES.map((axis) => t(AXIS_KEYS[axis])),
      datasets: chosen.map((row, index) => ({
        // A missing axis is a gap in the outline, not a zero.
        label: riderLabel(row), data: SCOUT_AXES.map((axis) => row.axes[axis]), colourToken: RADAR_TOKENS[index], spanGaps: false,
        fill: false, borderWidth: 2, pointRadius: 3,
      })),
    },
    options: { animation: false, responsive: false, plugins: { legend: { display: false } }, scales: { r: { min: 0, max: 100, ticks: { stepSize: 25, display: false } } } },
  });
}

function csvRows(rows) {
  return [
    [t('sc_col_rider'), t('sc_col_cat'), t('sc_col_bikes'), t('sc_col_races'), t('sc_col_laps'),
      ...SCOUT_AXES.flatMap((axis) => [t(AXIS_KEYS[axis]), `${t(AXIS_KEYS[axis])} (brut)`]),
      t('sc_col_score'), t('sc_col_tyre'), t('sc_col_wet'), '⚠', '🌦'],
    ...rows.map((row) => [riderLabel(row), row.cls, row.numbers.join(' '), row.raceCount, row.laps,
      ...SCOUT_AXES.flatMap((axis) => [row.axes[axis] === null ? '' : Math.round(row.axes[axis]), row.raw[axis] === null ? '' : Number(row.raw[axis].toFixed(4))]),
      row.score === null ? '' : Math.round(row.score), row.tyre === null ? '' : Math.round(row.tyre) / 1000,
      row.wet === null ? '' : Math.round(row.wet), row.lowSample ? '⚠' : '', row.mixed ? '🌦' : '']),
  ];
}

function heads() {
  const head = (key, sort, className = 'sc-num') => ({ text: t(key), className, onClick: () => sortBy(sort) });
  return [
    { text: '#', className: 'sc-num' },
    head('sc_col_rider', 'name', ''), head('sc_col_cat', 'cls', ''), { text: t('sc_col_bikes') },
    head('sc_col_races', 'raceCount'), head('sc_col_laps', 'laps'),
    ...SCOUT_AXES.map((axis) => head(AXIS_KEYS[axis], axis)),
    head('sc_col_score', 'score'), head('sc_col_tyre', 'tyre'), head('sc_col_wet', 'wet'),
  ];
}

function report(rows, raceCount) {
  const body = rows.map((row, index) => el('tr', {},
    el('td', { text: String(index + 1) }), el('td', { text: riderLabel(row) }), el('td', { text: row.cls }),
    el('td', { text: row.numbers.map((number) => `#${number}`).join(' ') }), el('td', { text: String(row.raceCount) }),
    el('td', { text: String(row.laps) }),
    ...SCOUT_AXES.map((axis) => el('td', { text: row.axes[axis] === null ? NO_VALUE : `${scoreText(row.axes[axis])} (${rawText(row, axis)})` })),
    el('td', { class: 'print-strong', text: scoreText(row.score) }), el('td', { text: scoreText(row.wet) })));
  const page = printPage(t('sc_report_title'), t('sc_report_sub', { races: raceCount, riders: rows.length, category: state.category || t('sc_all') }),
    el('table', { class: 'print-table' },
      el('thead', {}, el('tr', {}, ...heads().map((head) => el('th', { text: head.text })).filter((cell) => cell.textContent !== t('sc_col_tyre')))),
      el('tbody', {}, ...body)),
    el('p', { class: 'print-note', text: t('sc_help', { laps: LOW_SAMPLE_LAPS }) }));
  printPages([page], { title: t('sc_report_title') });
}

export function renderScouting() {
  const host = wrap('scoutingWrap');
  if (!host) return;
  const ratedRaces = rated();
  const maxRaces = Math.max(1, ratedRaces.races.length);
  state.minRaces = Math.min(state.minRaces, maxRaces);
  if (state.category && !ratedRaces.categories.includes(state.category)) state.category = '';
  const rows = sorted(scoutingTable(ratedRaces, state));
  const slider = el('input', { attrs: { type: 'range', min: '1', max: String(maxRaces), step: '1' }, value: String(state.minRaces) });
  const sliderValue = el('b', { text: String(state.minRaces) });
  slider.addEventListener('input', () => setText(sliderValue, slider.value));
  slider.addEventListener('change', () => {
    state.minRaces = Number(slider.value);
    renderScouting();
  });
  const tools = el('div', { class: 'sc-tools' },
    labelled('sc_category', select(categoryChoices(ratedRaces.categories), state.category, (value) => {
      state.category = value;
      renderScouting();
    })),
    labelled('sc_min_races', el('span', { class: 'sc-range' }, slider, sliderValue)),
    checkbox('sc_finishers', state.finishersOnly, (value) => {
      state.finishersOnly = value;
      renderScouting();
    }),
    el('span', { class: 'sc-gap' }),
    button('sc_add', addRaces),
    button('sc_help_btn', () => {
      state.help = !state.help;
      renderScouting();
    }, { class: `ftbtn sc-btn${state.help ? ' on' : ''}` }),
    button('sc_clear', clearRaces),
    button('sc_csv', () => saveCsvExport(csvRows(rows), 'scouting'), { disabled: !rows.length }),
    button('sc_report', () => report(rows, ratedRaces.races.length), { disabled: !rows.length }));
  const radarHost = el('div', { class: 'sc-radar' });
  const content = !ratedRaces.races.length
    ? el('p', { class: 'sc-empty', text: t('sc_empty') })
    : rows.length
      ? el('div', { class: 'sc-body' }, el('div', { class: 'sc-scroll' }, table(heads(), rows.map(rowOf))), radarHost)
      : el('p', { class: 'sc-empty', text: t('sc_none_shown') });
  fill(host,
    el('div', { class: 'sc-head' }, el('h2', { text: t('sc_title') }),
      el('span', { class: 'sc-count', text: t('sc_count', { races: ratedRaces.races.length, riders: rows.length }) })),
    tools,
    state.help ? el('p', { class: 'sc-help', text: t('sc_help', { laps: LOW_SAMPLE_LAPS }) }) : null,
    content);
  if (rows.length) drawRadar(radarHost, rows);
}
