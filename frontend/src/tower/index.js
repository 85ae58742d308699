// The timing tower: the standings of the Course space's left column, and of any other
// place that mounts the same table (the dashboard's standings widget, a panel, a
// printed page). It reads the race state and the selection; each table has its own
// columns and filters (the page's by default) and its own animations, and all redraw
// once per page update:
//   load    a new session (a file, the demonstration, a replay's start or seek): drawn
//           as it stands, without slides or record flashes
//   batch   new data of the same session: rows slide when the order changed and a
//           record set by the batch flashes
//   redraw  anything else (selection, filters, columns, language, the clock's tick)
// Time windows (sectors kept 20 s, a pit entry's 20 s of blinking, 6 minutes of
// silence) run on the session clock; blink periods run on the wall clock.
import { byId } from '../core/dom.js';
import { currentLanguage, t } from '../core/i18n.js';
import { filters, selection, selectionActions } from '../core/page_state.js';
import { raceChange, raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { lastPassingTime, sessionClockKind, sessionNow } from '../core/session_clock.js';
import { pageBatcher } from '../core/store.js';
import { showsPanelAlone } from '../core/window_kind.js';
import { slowLapThreshold } from '../filters/settings.js';
import { fuelOf } from '../logic/fuel_table.js';
import { lapTarget } from '../logic/lap_target.js';
import { SECTOR_HOLD_S, pitBlinkStart, towerRows } from '../logic/tower.js';
import { columnById, moveColumn, normaliseLayout, setColumnWidth, shownColumns } from '../logic/tower_columns.js';
import { fuelTarget, stintTargets, tankCapacity } from '../settings/values.js';
import { drawingTexts, rowCells } from './cells.js';
import { columnLabel, installChooser, toggleColviz } from './chooser.js';
import { towerColumns } from './settings.js';
import { createTowerTable } from './table.js';
import './texts.js';

// Above this many seconds of race time per second rows would slide without end: none then.
const MOTION_RATE_LIMIT = 1000;
const NATIONAL_SOURCES = new Set(['fsbk', 'promosport']);
const WATCHED = new Set(['race', 'selection', 'filters', 'language', 'sessionClock',
  'setting:slowLapThreshold', 'setting:towerColumns', 'setting:tankCapacity', 'setting:fuelTarget', 'setting:stintTargets']);

const tables = new Set();
let seenSession = raceState.session();
// Race seconds per wall second of the clock's current driver, sampled across drawings.
let rate = null;
let rateSample = null;

const motionQuery = globalThis.matchMedia?.('(prefers-reduced-motion: reduce)') ?? null;
const reducedMotion = () => motionQuery?.matches ?? false;

// The gauge's target: the tank over the bike's measured consumption (its fuel figures,
// manual corrections included); a bike without one uses the global lap target. Glance's
// cards show the same gauge.
export function lapTargetOf(bike) {
  const tank = tankCapacity.get();
  const consumption = fuelOf(raceState.view(), bike.number, tank)?.mean ?? null;
  return lapTarget(bike, { manual: stintTargets.get()[bike.number] ?? null, tankCapacity: tank, fuelTarget: fuelTarget.get(), consumption });
}

// A table's header, made again only when its layout, the language or S4 changed.
function columnsModel(header, layout, hasSector4) {
  const lang = currentLanguage();
  if (header.layout === layout && header.lang === lang && header.hasSector4 === hasSector4) return header.columns;
  const columns = shownColumns(layout, { hasSector4 }).map((item) => {
    const column = columnById(item.id);
    const key = item.id.toLowerCase();
    return { id: item.id, col: column.col, title: item.id === 'pin' ? '' : columnLabel(item.id), tip: t(`tower_tip_${key}`), width: item.width };
  });
  Object.assign(header, { layout, lang, hasSector4, columns });
  return columns;
}

// The tower's rows of one drawing, shared by the tables that show the same filters (and
// by the dashboard's widgets, which read the standings as the tower has them).
let rowsKey = null;
const rowsByFilters = new Map();
export function standingsRows(tableFilters) {
  const view = raceState.view();
  const snapshot = view.snapshot;
  const key = [view, selection.get(), slowLapThreshold.get(), sessionNow(snapshot), tankCapacity.get(), fuelTarget.get(), stintTargets.get()];
  if (!rowsKey || !rowsKey.every((item, i) => Object.is(item, key[i]))) {
    rowsByFilters.clear();
    rowsKey = key;
  }
  if (rowsByFilters.has(tableFilters)) return rowsByFilters.get(tableFilters);
  if (rowsByFilters.size > 8) rowsByFilters.clear();
  const rows = towerRows(view, {
    selection: selection.get(),
    filters: tableFilters,
    threshold: slowLapThreshold.get(),
    now: sessionNow(snapshot),
    lastPassing: lastPassingTime(snapshot),
    lapTargetOf,
  });
  rowsByFilters.set(tableFilters, rows);
  return rows;
}

function sampleRate(now, wall) {
  if (now === null) return;
  if (rateSample && wall - rateSample.wall >= 200) rate = (now - rateSample.clock) / ((wall - rateSample.wall) / 1000);
  if (!rateSample || wall - rateSample.wall >= 200) rateSample = { clock: now, wall };
}

// One table's drawing. place: its state, {layout(), filters(), phases (the wall-clock
// start of each running animation, by its key: a flash from the moment the record was
// seen, a pit entry's blink from the entry itself), knownRecords (the records its last
// drawing showed: a record not among them is new), header}.
// reason: 'load', 'batch', 'tick' (the session clock moved on) or 'redraw'.
function buildModel(place, reason, wall) {
  const driven = sessionClockKind() !== null;
  const tower = standingsRows(place.filters());
  const { clock } = tower;
  if (reason === 'load') {
    place.phases = new Map();
    place.knownRecords = new Set();
  }
  const { phases, knownRecords } = place;
  const used = new Map();
  const shownRecords = new Set();
  const keep = (key, start) => {
    used.set(key, phases.get(key) ?? start);
    return key;
  };
  // New data and the clock moving on may set records; a load or a redraw of the same
  // state never flashes. A frozen snapshot (no source driving the clock) animates nothing.
  const mayFlash = driven && (reason === 'batch' || reason === 'tick');
  const effects = {
    flash(record) {
      shownRecords.add(record.key);
      if (phases.has(record.key)) return keep(record.key);
      const fresh = mayFlash && !knownRecords.has(record.key) && record.at !== null && clock !== null && clock - record.at <= SECTOR_HOLD_S;
      return fresh ? keep(record.key, wall) : null;
    },
    pitBlink(row) {
      const start = driven ? pitBlinkStart(clock, row.pitSince, wall) : null;
      return start === null ? null : keep(`pit:${row.number}:${row.pitSince}`, start);
    },
    box(row) {
      return driven ? keep(`box:${row.number}:${row.stint}`, wall) : null;
    },
  };
  const lang = currentLanguage();
  const texts = drawingTexts();
  const rows = tower.rows.map((row) => ({
    number: row.number,
    cls: row.selected ? (row.pinned ? 'sel pinned-row' : 'sel') : (row.pinned ? 'pinned-row' : ''),
    cells: rowCells(row, { lang, effects, texts }),
  }));
  place.phases = used;
  place.knownRecords = shownRecords;
  const motion = reason === 'batch' && !reducedMotion() && !(rate !== null && rate > MOTION_RATE_LIMIT);
  // Without a session the table stays empty, its header included, as the page starts.
  const columns = raceState.session() === 0 ? [] : columnsModel(place.header, place.layout(), tower.hasSector4);
  return { columns, rows, motion, phaseOf: (key) => used.get(key) ?? wall };
}

// Draws every mounted table once; gives the time it took (ms).
export function renderTowers(reason = 'redraw') {
  if (showsPanelAlone()) return 0;
  const start = performance.now();
  if (sessionClockKind() !== null) sampleRate(sessionNow(raceState.snapshot()), start);
  for (const place of tables) place.render(reason, start);
  renderClearButton();
  return performance.now() - start;
}

const selecting = {
  toggle: (number) => selectionActions.toggleBike(number),
  pin: (number) => selectionActions.togglePin(number),
  reference: (number) => selectionActions.setReference(number),
};

// A table of the standings. columns: a layout of its own (logic/tower_columns.js),
// which dragging and resizing its headers change, or null for the page's (the setting);
// tableFilters: filters of its own, or null for the page's. The rows select on the
// page's selection, as the tower does.
function attach(table, { columns = null, filters: tableFilters = null } = {}) {
  let ownLayout = columns === null ? null : normaliseLayout(columns) ?? null;
  const setLayout = (next) => {
    if (ownLayout === null) {
      towerColumns.set(next);
      return;
    }
    ownLayout = normaliseLayout(next);
    place.render('redraw', performance.now());
  };
  const layout = () => ownLayout ?? towerColumns.get();
  const drawn = createTowerTable(table, {
    ...selecting,
    moveColumn: (id, beforeId) => setLayout(moveColumn(layout(), id, beforeId)),
    resizeColumn: (id, width) => setLayout(setColumnWidth(layout(), id, width)),
    tooltip: byId('colTooltip'),
  });
  const place = {
    drawn,
    layout,
    filters: () => tableFilters ?? filters.get(),
    phases: new Map(),
    knownRecords: new Set(),
    header: { layout: null, lang: null, hasSector4: null, columns: null },
    render(reason, wall) {
      drawn.render(buildModel(place, reason, wall));
    },
  };
  tables.add(place);
  place.render('redraw', performance.now());
  return place;
}

// Another place showing the standings (the dashboard's widget, a panel, a printed
// page): the same table and order, with the page's columns and filters or its own
// ({columns, filters}); a click on its rows selects as the tower does.
export function mountStandings(container, options = {}) {
  const table = container.appendChild(document.createElement('table'));
  table.className = 'tw';
  const place = attach(table, options);
  return {
    destroy() {
      tables.delete(place);
      place.drawn.destroy();
      table.remove();
    },
  };
}

function renderClearButton() {
  const button = byId('clearSelBtn');
  if (!button) return;
  const count = selection.get().bikes.length;
  if (button.hidden !== (count === 0)) button.hidden = count === 0;
  const text = count ? t('tower_clear_sel', { n: count }) : '';
  if (button.textContent !== text) button.textContent = text;
}

function clearBikeSelection() {
  selectionActions.clearSelection();
}

// Adds the bike to the selection and brings its row into view in every mounted table;
// gives false when the session has no bike of that number ("37", "37T", "#37").
export function goToBike(typed) {
  const wanted = String(typed ?? '').trim().replace(/^#/, '').toUpperCase();
  const bike = raceState.snapshot().bikes.find((item) => item.number.toUpperCase() === wanted);
  if (!bike) return false;
  selectionActions.selectBikes([bike.number]);
  for (const table of tables) table.drawn.rowOf(bike.number)?.scrollIntoView({ block: 'nearest' });
  return true;
}

// Enter selects the bike whose number was typed; a number no bike has changes nothing.
// The key "/" that brings the focus here belongs to the page's keyboard shortcuts.
function bikeJumpKey(context) {
  const { event, element } = context ?? {};
  if (event?.key === 'Escape') {
    element?.blur();
    return;
  }
  if (event?.key !== 'Enter' || !element) return;
  if (!goToBike(element.value)) return;
  event.preventDefault();
  element.value = '';
}

registerHandlers({ toggleColviz, clearBikeSelection, bikeJumpKey });

// While a source drives the clock, time alone changes the tower (✕, sectors, blinking).
let ticker = null;
function followClock() {
  const running = sessionClockKind() !== null;
  // A new driver (a source starting, a replay's speed or position changed) measures its rate afresh.
  rate = null;
  rateSample = null;
  if (running && ticker === null) ticker = setInterval(() => renderTowers('tick'), 1000);
  else if (!running && ticker !== null) {
    clearInterval(ticker);
    ticker = null;
  }
}

// One drawing per page update, after every store of that update has its new value.
pageBatcher.onFlush((names) => {
  if (names.has('sessionClock')) followClock();
  if (![...names].some((name) => WATCHED.has(name))) return;
  const session = raceState.session();
  const view = raceState.view();
  // The race state tells a new batch from a baseline (core/race_state.js raceChange).
  let reason = 'redraw';
  if (names.has('race')) reason = raceChange().kind === 'baseline' ? 'load' : 'batch';
  // The national series select every bike of each new session, on their own.
  if (session !== seenSession && session !== 0 && NATIONAL_SOURCES.has(view.snapshot.source)) {
    selectionActions.selectAutomatically(view.snapshot.bikes.map((bike) => bike.number));
  }
  seenSession = session;
  renderTowers(reason);
});

const table = byId('towerHead')?.closest('table');
if (table) attach(table);
installChooser();
