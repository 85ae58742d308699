// The widget catalogue: each kind renders into the body it is given, with the bikes of
// its own place. A widget redraws only when what it shows changed (a key of its
// figures), so a batch that leaves it alone costs it nothing; the views and the standings
// are the places of their own features (mountView, mountStandings).
import { el, fill, setText } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { selection } from '../core/page_state.js';
import { raceState } from '../core/race_state.js';
import { sessionClocks, sessionNow } from '../core/session_clock.js';
import { NEUTRAL_FILTERS } from '../logic/filters.js';
import { formatLapTime } from '../logic/lap_time.js';
import { manualTarget } from '../logic/lap_target.js';
import { pitTable } from '../logic/pit_table.js';
import { projectFinish } from '../logic/projection.js';
import { slowLapThreshold } from '../filters/settings.js';
import { myTeam, stintTargets } from '../settings/values.js';
import { mountChampPoints } from '../champ_points/index.js';
import { currentStock, partsToReview } from '../stock/index.js';
import { mountStandings, standingsRows as towerStandings } from '../tower/index.js';
import { mountView } from '../views/host.js';

// The rows of the standings as the tower has them (one working-out per drawing for the
// tower and every widget), in race order: pinned bikes stay where they run.
let rowsCache = { source: null, rows: [] };
function standingsRows() {
  if (raceState.session() === 0) return [];
  const source = towerStandings(NEUTRAL_FILTERS).rows;
  if (rowsCache.source !== source) rowsCache = { source, rows: [...source].sort((a, b) => a.pos - b.pos) };
  return rowsCache.rows;
}

const lap = (ms) => (Number.isFinite(ms) ? formatLapTime(ms) : '—');
const gapText = (gap) => (gap === '-' ? 'LEADER' : gap || '—');

// The bike a bike widget follows: its own, else the page's reference, the user's own
// bike, the first selected, the leader.
function focusNumber(option) {
  if (option) return option;
  const chosen = selection.get();
  return chosen.reference ?? myTeam.get()[0] ?? chosen.bikes[0] ?? standingsRows()[0]?.number ?? null;
}

function rowOf(number) {
  return standingsRows().find((row) => row.number === number) ?? null;
}

// A body that redraws only when key() changes.
function keyed(body, key, draw) {
  let shown = null;
  return {
    update() {
      const next = key();
      if (next === shown) return;
      shown = next;
      draw();
    },
  };
}

function placeholder(body, text) {
  fill(body, el('p', { class: 'dw-empty', text }));
}

function figures(body, pairs) {
  fill(body, el('div', { class: 'dw-figures' }, pairs.map(([label, value, cls]) => el('div', { class: 'dw-fig' }, el('span', { class: 'dw-fig-lbl', text: label }), el('b', { class: ['dw-fig-val', cls], text: value })))));
}

// A bike widget: the placeholder when the bike is missing, else draw(row).
function bikeWidget(body, option, draw, extraKey = () => '') {
  return keyed(body, () => {
    const number = focusNumber(option);
    const row = number ? rowOf(number) : null;
    return JSON.stringify([raceState.session(), number, row && [row.pos, row.laps, row.lastMs, row.bestMs, row.gap, row.pitPhase, row.rider, row.gauge, row.stops, row.sectors.map((s) => s?.ms ?? null)], extraKey()]);
  }, () => {
    if (raceState.session() === 0) return placeholder(body, t('dw_no_session'));
    const number = focusNumber(option);
    if (!number) return placeholder(body, t('dw_no_bike'));
    const row = rowOf(number);
    if (!row) return placeholder(body, t('dw_missing_bike', { n: number }));
    return draw(row);
  });
}

const WIDGETS = {
  // The championship's projected standings follow the race, the clock and their settings
  // themselves; the dashboard only ends them with the widget.
  champpoints: (body) => {
    const mounted = mountChampPoints(body);
    return { update() {}, release: mounted.release };
  },
  info: (body) => keyed(body, () => JSON.stringify([raceState.session(), raceState.snapshot().race, standingsRows()[0]?.laps]), () => {
    if (raceState.session() === 0) return placeholder(body, t('dw_no_session'));
    const race = raceState.snapshot().race ?? {};
    figures(body, [[t('dw_w_info').replace(/^\S+\s/, ''), String(race.event_name ?? race.name ?? '—')], [t('dw_session'), String(race.name ?? '—')], ['Flag', String(race.flag ?? '—')], [t('dw_leader_laps'), String(standingsRows()[0]?.laps ?? race.leaderLap ?? '—')]]);
  }),
  clock: (body) => {
    const widget = keyed(body, () => JSON.stringify([raceState.session(), sessionClocks(raceState.snapshot()), raceState.snapshot().race?.flag]), () => {
      const clocks = sessionClocks(raceState.snapshot());
      fill(body, el('div', { class: 'dw-clock' },
        el('div', {}, el('span', { class: 'dw-fig-lbl', text: t('dw_elapsed') }), el('b', { class: 'dw-big', text: clocks.elapsed ?? '--:--:--' })),
        el('div', {}, el('span', { class: 'dw-fig-lbl', text: t('dw_remaining') }), el('b', { class: 'dw-big', text: clocks.remaining ?? '--:--:--' })),
        el('span', { class: 'dw-flag', text: String(raceState.snapshot().race?.flag ?? '—') })));
    });
    return { ...widget, everySecond: true };
  },
  messages: (body) => keyed(body, () => JSON.stringify([raceState.session(), raceState.snapshot().raceLog?.length ?? 0, raceState.snapshot().race?.messages?.length ?? 0]), () => {
    const snapshot = raceState.snapshot();
    const lines = [...(Array.isArray(snapshot.race?.messages) ? snapshot.race.messages : []), ...(Array.isArray(snapshot.raceLog) ? snapshot.raceLog : [])]
      .map((entry) => (typeof entry === 'string' ? entry : [entry?.time ?? entry?.at ?? '', entry?.text ?? entry?.message ?? ''].filter(Boolean).join(' · ')))
      .filter(Boolean).slice(-30).reverse();
    if (!lines.length) return placeholder(body, raceState.session() === 0 ? t('dw_no_session') : '—');
    fill(body, el('ul', { class: 'dw-list' }, lines.map((line) => el('li', { text: String(line) }))));
  }),
  standings: (body) => {
    const place = mountStandings(body);
    return { release: () => place.destroy() };
  },
  mini: (body, widget) => keyed(body, () => JSON.stringify([widget.option, standingsRows().map((row) => [row.number, row.pitPhase, row.sectors.map((s) => [s?.ms ?? null, s?.cls ?? ''])])]), () => {
    if (raceState.session() === 0) return placeholder(body, t('dw_no_session'));
    const top = widget.option === 'all' ? Infinity : Number(widget.option ?? 10);
    const rows = standingsRows().slice(0, top);
    fill(body, el('table', { class: 'dw-table dw-mini' }, el('tbody', {}, rows.map((row) => el('tr', {},
      el('td', { class: 'num', text: String(row.pos) }), el('td', { text: `#${row.number}` }), el('td', { class: 'dw-team', text: String(row.bike.team ?? '') }),
      el('td', {}, row.pitPhase === 'in' || row.pitPhase === 'outLap' ? el('span', { class: 'box-chip', text: 'PIT IN' }) : row.pitPhase === 'out' ? el('span', { class: 'box-chip chip-go', text: 'PIT OUT' }) : null),
      row.sectors.slice(0, 3).map((sector) => el('td', { class: ['num', sector?.cls], text: Number.isFinite(sector?.ms) ? (sector.ms / 1000).toFixed(1) : '—' })))))));
  }),
  compare: (body) => keyed(body, () => JSON.stringify([selection.get().bikes.slice(0, 4), standingsRows().filter((row) => selection.get().bikes.slice(0, 4).includes(row.number)).map((row) => [row.pos, row.lastMs, row.bestMs, row.laps, row.gap, row.stops])]), () => {
    const numbers = selection.get().bikes.slice(0, 4);
    const rows = (numbers.length ? numbers.map(rowOf).filter(Boolean) : standingsRows().slice(0, 4));
    if (!rows.length) return placeholder(body, raceState.session() === 0 ? t('dw_no_session') : t('dw_no_bike'));
    fill(body, el('table', { class: 'dw-table' },
      el('thead', {}, el('tr', {}, ['', t('dw_pos'), t('dw_last'), t('dw_best'), t('dw_laps'), t('dw_gap'), t('dw_stops')].map((label) => el('th', { text: label })))),
      el('tbody', {}, rows.map((row) => el('tr', {}, el('td', { text: `#${row.number}` }), el('td', { text: String(row.pos) }), el('td', { text: lap(row.lastMs) }), el('td', { text: lap(row.bestMs) }),
        el('td', { text: String(row.laps ?? '—') }), el('td', { text: gapText(row.gap) }), el('td', { text: String(row.stops ?? '—') }))))));
  }),
  laptimes: (body) => view('pace', body),
  laphistory: (body) => view('history', body),
  stintplan: (body) => view('stratoverview', body),
  summary: (body, widget) => bikeWidget(body, widget.option, (row) => {
    figures(body, [[t('dw_pos'), `P${row.pos} · ${gapText(row.gap)}`], [t('dw_laps'), String(row.laps ?? '—')], [t('dw_last'), lap(row.lastMs), row.lastClass],
      [t('dw_best'), lap(row.bestMs), row.bestPurple ? 'clap-p' : ''], [t('dw_rider'), row.rider || '—'],
      [t('dw_stint'), `${row.gauge.laps} ${t('dw_laps')}`]]);
  }),
  advisor: (body, widget) => bikeWidget(body, widget.option, (row) => {
    const rows = standingsRows();
    const near = rows.filter((other) => other !== row && other.cat === row.cat && Math.abs(other.pos - row.pos) <= 2);
    const advice = near.map((rival) => {
      const left = rival.gauge.target - rival.gauge.laps;
      if (rival.gauge.laps <= 1) return t('dw_advice_overcut', { rival: rival.number, gap: gapText(rival.gap) });
      if (left <= 3) return t('dw_advice_undercut', { rival: rival.number, gap: gapText(rival.gap), laps: Math.max(0, left) });
      return null;
    }).filter(Boolean);
    fill(body, el('ul', { class: 'dw-list' }, (advice.length ? advice : [t('dw_advice_none')]).map((text) => el('li', { text }))));
  }),
  projection: (body) => keyed(body, () => JSON.stringify([raceState.session(), standingsRows().map((row) => [row.number, row.laps]), sessionClocks(raceState.snapshot()).remaining]), () => {
    if (raceState.session() === 0) return placeholder(body, t('dw_no_session'));
    const remaining = clockSeconds(sessionClocks(raceState.snapshot()).remaining);
    const projected = projectFinish(raceState.view(), { remaining, now: sessionNow(raceState.snapshot()), percent: slowLapThreshold.get() });
    if (projected.error) return placeholder(body, t('dw_projection_none'));
    fill(body, el('ol', { class: 'dw-list' }, projected.rows.slice(0, 15).map((item) => el('li', { text: `#${item.number ?? item.bike?.number} ${String(item.team ?? item.bike?.team ?? '')} · ${item.lapsAtFlag ?? ''}` }))));
  }),
  nextstop: (body, widget) => nextStop(body, widget),
  pitanalysis: (body, widget) => bikeWidget(body, widget.option, (row) => {
    const table = pitTable(raceState.view(), [row.number]).rows[0];
    const durations = (table?.stops ?? []).map((stop) => stop.seconds ?? stop.duration).filter(Number.isFinite).sort((a, b) => a - b);
    if (!durations.length) return placeholder(body, `#${row.number} · ${t('dw_no_stop')}`);
    const mean = durations.reduce((a, b) => a + b, 0) / durations.length;
    const median = durations.length % 2 ? durations[(durations.length - 1) / 2] : (durations[durations.length / 2 - 1] + durations[durations.length / 2]) / 2;
    const last = (table.stops.at(-1).seconds ?? table.stops.at(-1).duration);
    const s = (value) => `${value.toFixed(1)} s`;
    figures(body, [[`#${row.number} ${t('dw_last_stop')}`, s(last)], [t('dw_mean'), s(mean)], [t('dw_best'), s(durations[0])], [t('dw_median'), s(median)]]);
  }),
  notes: (body, widget, context) => {
    const area = el('textarea', { class: 'dw-notes', attrs: { 'aria-label': t('dw_w_notes') }, value: context.notes.read() });
    area.addEventListener('input', () => context.notes.write(area.value));
    fill(body, area);
    return { update() {
      if (document.activeElement !== area && area.value !== context.notes.read()) area.value = context.notes.read();
    } };
  },
  review: (body, widget, context) => keyed(body, () => JSON.stringify(currentStock() ? partsToReview(currentStock()) : null) + context.stockVersion(), () => {
    const stock = currentStock();
    if (!stock) return placeholder(body, t('dw_stock_wait'));
    const due = partsToReview(stock);
    if (!due.length) return placeholder(body, t('dw_nothing_due'));
    fill(body, el('ul', { class: 'dw-list' }, due.map((part) => el('li', { text: `#${part.bike} · ${part.label} · ${Math.round(part.km)} / ${part.interval} km` }))));
  }),
  bike: (body, widget) => bikeWidget(body, widget.option, (row) => {
    fill(body, el('div', { class: 'dw-bike' },
      el('div', { class: 'dw-bike-head' }, el('b', { class: 'dw-big', text: `P${row.pos}` }), el('span', { text: `#${row.number} ${String(row.bike.team ?? '')}` })),
      el('div', { class: 'dw-figures' }, el('span', { text: `${t('dw_last')} ${lap(row.lastMs)}` }), el('span', { text: `${t('dw_gap')} ${gapText(row.gap)}` })),
      el('div', { class: 'dw-gauge' }, el('i', { style: { width: `${Math.round(row.gauge.fill * 100)}%` }, class: `dw-gauge-${row.gauge.stage}` })),
      el('span', { class: 'dw-fig-lbl', text: `${row.gauge.laps}/${row.gauge.target} ${t('dw_laps')}` })));
  }),
};

function clockSeconds(text) {
  const match = /^(\d+):(\d\d):(\d\d)$/.exec(String(text ?? ''));
  return match ? Number(match[1]) * 3600 + Number(match[2]) * 60 + Number(match[3]) : null;
}

function view(id, body) {
  const place = mountView(id, body);
  return { release: () => place.release(), show: () => place.show() };
}

// "⛽ Prochain arrêt": the laps and minutes to the bike's next stop; a click opens a field
// in the widget where the laps per tank are set for that bike (1 to 60), which the
// gauge, the fuel figures and the stint plan then read.
function nextStop(body, widget) {
  let editing = false;
  const draw = bikeWidget(body, widget.option, (row) => {
    const left = Math.max(0, row.gauge.target - row.gauge.laps);
    const minutes = Number.isFinite(row.median ?? row.mean) ? Math.round((left * (row.median ?? row.mean)) / 60000) : null;
    const manual = stintTargets.get()[row.number] ?? null;
    const countdown = el('button', { class: 'dw-next', attrs: { type: 'button', title: t('dw_next_click'), 'data-dw': 'next' } },
      el('b', { class: 'dw-big', text: `${left} ${t('dw_laps')}` }), el('span', { text: minutes === null ? '' : `≈ ${minutes} ${t('dw_min')}` }),
      el('span', { class: 'dw-fig-lbl', text: `#${row.number} · ${t('dw_target')} ${row.gauge.target}${manual ? ' ✎' : ''}` }));
    countdown.addEventListener('click', () => {
      editing = !editing;
      draw.update(true);
    });
    const parts = [countdown];
    if (editing) {
      const input = el('input', { class: 'dw-target', attrs: { type: 'number', min: '1', max: '60', step: '1', 'aria-label': t('dw_target'), placeholder: t('dw_target_hint'), 'data-dw': 'target' }, value: String(manual ?? row.gauge.target) });
      const error = el('span', { class: 'dw-error', attrs: { role: 'alert' } });
      const set = el('button', { class: 'st-mini', text: t('dw_target_set'), attrs: { type: 'button', 'data-dw': 'target-set' } });
      const auto = el('button', { class: 'st-mini', text: t('dw_target_clear'), attrs: { type: 'button', 'data-dw': 'target-auto' } });
      const apply = (laps) => {
        const next = { ...stintTargets.get() };
        if (laps === null) delete next[row.number];
        else next[row.number] = laps;
        stintTargets.set(next);
        editing = false;
        draw.update(true);
      };
      set.addEventListener('click', () => {
        const typed = input.value.trim();
        const laps = /^\d+$/.test(typed) ? manualTarget(Number(typed)) : null;
        if (laps === null) {
          setText(error, t('dw_target_bad'));
          return;
        }
        apply(laps);
      });
      input.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') set.click();
      });
      auto.addEventListener('click', () => apply(null));
      parts.push(el('div', { class: 'dw-target-row' }, input, set, auto, error));
    }
    fill(body, ...parts);
    if (editing) body.querySelector('input')?.focus();
  }, () => `${editing}|${JSON.stringify(stintTargets.get())}`);
  return draw;
}

// The catalogue, by the groups of the "＋" menu. panel: the handler of a floating panel
// (offered only once some feature registers it).
export const CATALOGUE = Object.freeze([
  ['info', ['info', 'clock', 'messages', { id: 'journal', panel: 'toggleJournalFloat' }, { id: 'map', panel: 'toggleMapFloat' }]],
  ['race', ['standings', 'mini', { id: 'intervals', panel: 'toggleIntFloat' }, { id: 'pace', panel: 'togglePaceFloat' }, 'compare', 'laptimes', 'laphistory', 'summary', 'champpoints']],
  ['strategy', ['advisor', 'stintplan', 'projection', 'nextstop', { id: 'fuel', panel: 'toggleFuelFloat' }, 'pitanalysis']],
  ['other', ['notes', { id: 'review', beta: true }]],
].map(([group, items]) => Object.freeze({ group, items: Object.freeze(items.map((item) => Object.freeze(typeof item === 'string' ? { id: item } : item))) })));

export const PANEL_HANDLERS = Object.freeze({ journal: 'toggleJournalFloat', map: 'toggleMapFloat', intervals: 'toggleIntFloat', pace: 'togglePaceFloat', fuel: 'toggleFuelFloat' });
export const PANEL_ELEMENTS = Object.freeze({ journal: 'journalFloat', map: 'mapFloat', intervals: 'intFloat', pace: 'paceFloat', fuel: 'fuelFloat' });

export function isWidgetKind(kind) {
  return Object.hasOwn(WIDGETS, kind);
}

// Mounts a widget's content into its body; gives {update(), release(), show()}.
export function createWidget(widget, body, context) {
  const made = WIDGETS[widget.kind]?.(body, widget, context) ?? { update() {} };
  made.update?.();
  return {
    update: () => made.update?.(),
    release: () => made.release?.(),
    show: () => made.show?.(),
    everySecond: made.everySecond === true,
  };
}

export function bikeNumbers() {
  return raceState.session() === 0 ? [] : standingsRows().map((row) => ({ number: row.number, team: String(row.bike.team ?? '') }));
}
