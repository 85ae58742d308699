// The race report: the analysis of the reference bike as a printable A4 document, from
// the ⋯ menu's "📋 Générer un rapport". The print window is opened at once in the click
// (a window opened later is refused), then filled and printed; with a national series'
// session the report is the simplified one of the whole field.
import { byId, onReady } from '../core/dom.js';
import { currentLanguage, onLanguage, t } from '../core/i18n.js';
import { referenceBike, selection } from '../core/page_state.js';
import { openPrintWindow, preparePrintDocument, printWhenReady, tellRefused } from '../core/print.js';
import { raceState } from '../core/race_state.js';
import { sessionClocks } from '../core/session_clock.js';
import { showToast } from '../core/toast.js';
import { reportProblem, describeError } from '../core/problems.js';
import { slowLapThreshold } from '../filters/settings.js';
import { fieldReport, raceReport, reportKind } from '../logic/race_report.js';
import { teamLogo } from '../settings/values.js';
import { CHART_SIZE, lapChart, positionChart, riderColour } from './charts.js';
import {
  builder, circuitOutline, flowPages, lapText, passingRow, raceClock, sigmaClass, sigmaText, tableBlock,
} from './document.js';
import { REPORT_STYLE } from './style.js';
import './texts.js';

function reportDate(lang) {
  return new Intl.DateTimeFormat(lang === 'en' ? 'en-GB' : 'fr-FR', { day: 'numeric', month: 'long', year: 'numeric' }).format(new Date());
}

function makerLogo() {
  const image = document.querySelector('.brandmark img');
  return image?.getAttribute('src') ?? '';
}

function topStrip(make, lang) {
  return () => make('div', { class: 'rp-strip' },
    make('div', { class: 'rp-brand' }, make('img', { src: teamLogo.get() || makerLogo(), alt: '' }),
      make('div', {}, make('b', { text: 'Qiro Vantor' }), make('span', { text: 'Master your race decisions' }))),
    make('div', { class: 'rp-date' }, make('div', { text: reportDate(lang) }), make('div', { class: 'rp-count' })));
}

const title = (make, text, sub) => make('h2', { class: 'rp-title' }, text, sub ? make('small', { text: sub }) : null);

function headerCard(make, doc, report, clocks) {
  const { header } = report;
  return make('div', { class: 'rp-card' },
    make('div', {},
      make('div', { class: 'rp-session', text: header.session }),
      make('div', { class: 'rp-event', text: header.event }),
      make('div', { class: 'rp-type', text: header.sessionType }),
      make('div', { text: `${header.team} — Cat. ${header.cls}` }),
      make('div', { text: header.riders.filter(Boolean).join(' / ') })),
    // The circuit's outline over its name; a circuit we have no drawing of keeps its name alone.
    make('div', { class: 'rp-circuit' }, circuitOutline(doc, header.outline), make('div', { text: header.circuit.toUpperCase() })),
    make('div', { class: 'rp-clocks' },
      make('div', {}, `${t('rp_remaining')} `, make('b', { text: clocks.remaining ?? '–' })),
      make('div', {}, `${t('rp_elapsed')} `, make('b', { text: clocks.elapsed ?? '–' })),
      make('div', { class: 'rp-number', text: `#${header.number}` })));
}

function figureCards(make, { figures }) {
  const card = (value, label, mono = false) => make('div', { class: 'rp-figure' },
    make('b', { class: mono ? 'rp-mono' : '', text: value }), make('span', { text: label }));
  return make('div', { class: 'rp-figures' },
    card(figures.pos ?? '–', t('rp_fig_pos')), card(figures.catPos ?? '–', t('rp_fig_cat')), card(String(figures.laps), t('rp_fig_laps')),
    card(lapText(figures.bestMs), t('rp_fig_best'), true), card(String(figures.stops), t('rp_fig_stops')));
}

function legend(make, report) {
  const riders = [...new Set(report.laps.map((lap) => lap.di))].sort((a, b) => (a ?? 0) - (b ?? 0));
  const names = new Map(report.stints.map((stint) => [stint.di, stint.rider]));
  return make('div', { class: 'rp-legend' },
    make('b', { text: t('rp_riders') }),
    riders.map((di) => make('span', {}, make('i', { class: 'rp-dot', style: `background:${riderColour(di)}` }), names.get(di) || `${t('rp_rider')} ${di ?? ''}`)),
    make('b', { text: t('rp_markers') }),
    make('span', { text: '- - Best Field' }), make('span', { style: 'color:#EA580C', text: `| ${t('rp_pit_stop')}` }));
}

function chartBlock(make, heading, sub, source, extra = null) {
  return make('div', { class: 'rp-block' }, title(make, heading, sub),
    source ? make('img', { class: 'rp-chart', src: source, alt: heading, width: CHART_SIZE.width, height: CHART_SIZE.height }) : make('p', { class: 'rp-empty', text: t('rp_no_chart') }), extra);
}

function stintLine(make, report) {
  return make('div', { class: 'rp-stintline rp-block' }, report.stints.map((stint) =>
    make('span', { text: `R${stint.number} : ${stint.laps}${t('rp_laps_suffix')}${stint.rider ? ` (${stint.rider})` : ''}` })));
}

function stintTable(make, report) {
  const rows = report.stints.map((stint) => make('tr', {},
    make('td', { class: 'rp-stint', text: `R${stint.number}` }),
    make('td', { class: 'rp-num', text: raceClock(stint.start) }),
    make('td', { class: 'rp-num', text: String(stint.laps) }),
    make('td', { class: 'rp-num', text: String(stint.clean) }),
    make('td', { class: 'rp-num rp-strong', text: lapText(stint.bestMs) }),
    make('td', { class: 'rp-num', text: lapText(stint.filteredMs) }),
    make('td', { class: 'rp-num rp-grey', text: lapText(stint.rawMs) }),
    make('td', { class: 'rp-num' }, make('span', { class: sigmaClass(stint.sigmaMs), text: sigmaText(stint.sigmaMs) })),
    make('td', {}, make('span', { class: 'rp-dot', style: `background:${riderColour(stint.di)}` }), stint.rider),
    make('td', { class: 'rp-num', text: `${stint.firstLap}→${stint.lastLap}` })));
  return tableBlock(make, {
    title: t('rp_stints'),
    head: [t('rp_col_stint'), t('rp_col_start'), t('rp_col_laps'), t('rp_col_clean'), t('rp_col_best'), t('rp_col_filtered'), t('rp_col_raw'), 'σ', t('rp_col_rider'), 'L#'],
    rows,
  });
}

function racePlanBlock(make, report) {
  const total = report.stints.reduce((sum, stint) => sum + stint.laps, 0) || 1;
  return make('div', { class: 'rp-block' }, title(make, t('rp_plan')),
    make('div', { class: 'rp-plan' }, report.stints.map((stint) => make('i', { style: `width:${(100 * stint.laps) / total}%;background:${riderColour(stint.di)}` }))),
    make('div', { class: 'rp-blocks' }, report.stints.map((stint) => make('div', { class: 'rp-blockcell', style: `border-color:${riderColour(stint.di)}` },
      make('b', { text: `R${stint.number}` }), ` · ${stint.laps}${t('rp_laps_suffix')}`, make('br'), stint.rider || '–', make('br'), lapText(stint.filteredMs)))));
}

function sectorBlock(make, report) {
  const { count, values, theoretical } = report.sectors;
  const head = [...Array.from({ length: count }, (_, k) => `S${k + 1}`), t('rp_theoretical')];
  return make('div', { class: 'rp-block' }, title(make, t('rp_sectors')),
    make('table', { class: 'rp-table' }, make('thead', {}, make('tr', {}, head.map((cell) => make('th', { text: cell })))),
      make('tbody', {}, make('tr', {}, values.map((ms) => make('td', { class: 'rp-num', text: lapText(ms) })), make('td', { class: 'rp-num rp-strong', text: lapText(theoretical) })))));
}

function riderBlock(make, report) {
  return make('div', { class: 'rp-block' }, title(make, t('rp_by_rider')),
    make('table', { class: 'rp-table' },
      make('thead', {}, make('tr', {}, [t('rp_col_rider'), t('rp_col_laps'), t('rp_col_best'), t('rp_col_avg'), 'σ'].map((cell) => make('th', { text: cell })))),
      make('tbody', {}, report.riders.map((rider) => make('tr', {},
        make('td', {}, make('span', { class: 'rp-dot', style: `background:${riderColour(rider.di)}` }), rider.name || `${t('rp_rider')} ${rider.di}`),
        make('td', { class: 'rp-num', text: String(rider.laps) }), make('td', { class: 'rp-num', text: lapText(rider.bestMs) }),
        make('td', { class: 'rp-num', text: lapText(rider.meanMs) }), make('td', { class: 'rp-num', text: sigmaText(rider.sigmaMs) }))))));
}

function logBlocks(make, log) {
  const rows = log.map((entry) => make('tr', {}, make('td', { class: 'rp-num', text: raceClock(entry.t) }), make('td', {}, `${entry.icon} `, entry.text)));
  if (!rows.length) return [make('div', { class: 'rp-block' }, title(make, t('rp_log')), make('p', { class: 'rp-empty', text: t('rp_log_empty') }))];
  return [tableBlock(make, { title: t('rp_log'), head: [t('rp_col_time'), t('rp_col_entry')], rows })];
}

function enduranceBlocks(make, doc, report, clocks) {
  const lapLabel = t('rp_lap');
  const minMs = report.bestMs;
  const lapImage = lapChart(report.laps, { pitLaps: report.pitLaps, fieldBestMs: report.fieldBestMs, minMs, maxMs: report.slowestMs, lapLabel });
  const paceMax = report.pace.reduce((max, lap) => Math.max(max, lap.ms), 0) || null;
  const paceImage = lapChart(report.pace, { pitLaps: report.pitLaps, fieldBestMs: report.fieldBestMs, minMs, maxMs: paceMax, lapLabel });
  const positionImage = positionChart(report.positions, { lapLabel, posLabel: t('rp_col_pos') });
  const head = [t('rp_col_lap'), t('rp_col_time'), ...Array.from({ length: report.sectorCount }, (_, k) => `S${k + 1}`), 'km/h', t('rp_col_race'), t('rp_col_pos'), t('rp_col_rider'), ''];
  return [
    headerCard(make, doc, report, clocks),
    figureCards(make, report),
    chartBlock(make, t('rp_lap_chart'), t('rp_all_laps'), lapImage, legend(make, report)),
    chartBlock(make, t('rp_pace_chart'), '', paceImage),
    stintLine(make, report),
    stintTable(make, report),
    racePlanBlock(make, report),
    chartBlock(make, t('rp_positions'), '', positionImage),
    sectorBlock(make, report),
    riderBlock(make, report),
    tableBlock(make, { title: t('rp_lap_by_lap'), head, rows: report.passings.map((lap) => passingRow(make, lap, report.sectorCount)), compact: true }),
    ...logBlocks(make, report.log),
  ];
}

function nationalBlocks(make, report) {
  const { sectors, pace } = report;
  const sectorRows = sectors.rows.map((row) => make('tr', {}, make('td', { text: row.number }), make('td', { text: row.team }),
    row.values.map((ms) => make('td', { class: 'rp-num', text: lapText(ms) })), make('td', { class: 'rp-num rp-strong', text: lapText(row.theoretical) })));
  const paceRows = pace.map((row) => make('tr', {}, make('td', { text: row.number }), make('td', { text: row.team }),
    make('td', { class: 'rp-num', text: String(row.laps) }), make('td', { class: 'rp-num', text: lapText(row.bestMs) }),
    make('td', { class: 'rp-num', text: lapText(row.meanMs) }), make('td', { class: 'rp-num', text: lapText(row.medianMs) }),
    make('td', { class: 'rp-num', text: sigmaText(row.sigmaMs) })));
  return [
    make('div', { class: 'rp-card' }, make('div', {}, make('div', { class: 'rp-session', text: report.header.session }),
      make('div', { class: 'rp-event', text: report.header.event })), make('div'), make('div')),
    tableBlock(make, { title: t('rp_nat_sectors'), head: ['#', t('rp_col_team'), ...Array.from({ length: sectors.sectors }, (_, k) => `S${k + 1}`), t('rp_theoretical')], rows: sectorRows }),
    tableBlock(make, { title: t('rp_nat_pace'), head: ['#', t('rp_col_team'), t('rp_col_laps'), t('rp_col_best'), t('rp_col_avg'), t('rp_col_median'), 'σ'], rows: paceRows }),
    ...logBlocks(make, report.log),
  ];
}

// Fills an opened print window with the report of `number` and prints it.
export async function fillReport(target, number) {
  const lang = currentLanguage();
  const view = raceState.view();
  const percent = slowLapThreshold.get();
  const national = reportKind(view.snapshot) === 'national';
  const report = national ? fieldReport(view, { percent }) : raceReport(view, number, { percent });
  if (!report) throw new Error(t('rp_no_bike'));
  preparePrintDocument(target, { title: `${t('rp_doc_title')} #${number ?? ''}`, style: REPORT_STYLE, lang });
  const doc = target.document;
  const make = builder(doc);
  const blocks = national ? nationalBlocks(make, report) : enduranceBlocks(make, doc, report, sessionClocks(view.snapshot));
  flowPages(doc, make, blocks, topStrip(make, lang), (page, count) => `Page ${page} / ${count}`);
  await printWhenReady(target);
}

function generateReport() {
  const number = referenceBike();
  if (number === null || number === undefined) return;
  // At once, inside the click: a window opened after the click is refused.
  const target = openPrintWindow();
  if (!target) {
    tellRefused();
    return;
  }
  fillReport(target, number).catch((error) => {
    reportProblem('report', `Rapport impossible : ${describeError(error)}`);
    showToast({ title: t('rp_failed_title'), message: describeError(error), kind: 'error' });
    try { target.close(); } catch { /* already gone */ }
  });
}

function syncButton(button) {
  const active = referenceBike() !== null && referenceBike() !== undefined;
  button.classList.toggle('mm-inactive', !active);
  button.setAttribute('aria-disabled', String(!active));
  button.title = active ? '' : t('rp_needs_bike');
}

onReady(() => {
  const button = byId('reportBtn');
  if (!button) return;
  button.hidden = false;
  button.addEventListener('click', generateReport);
  syncButton(button);
  selection.subscribe(() => syncButton(button));
  raceState.subscribe(() => syncButton(button));
  onLanguage(() => syncButton(button));
});
