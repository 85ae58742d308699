// What the intervals, pace and fuel panels show: the reference bike's gaps in its class,
// its pace cells, and the fuel of each selected bike. Drawn while the panel is open, at
// each change of the session, the selection, the settings they read or the language.
import { byId, el, fill, setText } from '../core/dom.js';
import { onLanguage, t } from '../core/i18n.js';
import { referenceBike, selection } from '../core/page_state.js';
import { raceState } from '../core/race_state.js';
import { pageBatcher } from '../core/store.js';
import { slowLapThreshold } from '../filters/settings.js';
import { consumptionText } from '../logic/fuel.js';
import { formatLapTime } from '../logic/lap_time.js';
import { fuelRows, intervalsOf, paceFigures } from '../logic/panel_figures.js';
import { currentRider } from '../logic/riders.js';
import { bikeOf } from '../logic/view_data.js';
import { tankCapacity } from '../settings/values.js';
import { isPanelOpen, onPanelOpen } from './state.js';

const WATCHED = new Set(['race', 'selection', 'language', 'setting:slowLapThreshold', 'setting:tankCapacity']);
const DASH = '\u2014';

function drawIntervals() {
  const reference = referenceBike();
  const figures = reference ? intervalsOf(raceState.view(), reference) : null;
  setText(byId('intBikeBadge'), figures ? `#${figures.number}` : '');
  const metric = (name, part) => {
    setText(byId(`int${name}Val`), part?.bike ? part.gap || DASH : DASH);
    setText(byId(`int${name}Sub`), part?.bike ? `#${part.bike.number} ${part.bike.team}`.trim() : (figures ? t('int_none') : t('int_no_reference')));
  };
  metric('Leader', figures?.leader);
  metric('Ahead', figures?.ahead);
  metric('Behind', figures?.behind);
}

const PACE_CELLS = [
  ['last5', 'pace_last5'], ['stintFiltered', 'pace_stint_filtered'], ['bikeFiltered', 'pace_bike_filtered'],
  ['stintBest', 'pace_stint_best'], ['bikeBest', 'pace_bike_best'], ['bestStintMean', 'pace_best_stint_avg'],
];

function drawPace() {
  const body = byId('paceBody');
  if (!body) return;
  const view = raceState.view();
  const reference = referenceBike();
  const bike = reference ? bikeOf(view, reference) : null;
  const figures = bike ? paceFigures(view, reference, slowLapThreshold.get()) : null;
  setText(byId('paceBikeBadge'), bike ? `#${reference}` : '');
  setText(byId('paceDriverLbl'), bike ? String(currentRider(bike, view) ?? '') : '');
  if (!figures) {
    fill(body, el('p', { class: 'float-empty', text: t(bike ? 'pace_no_laps' : 'int_no_reference') }));
    return;
  }
  fill(body, PACE_CELLS.map(([field, key]) => el('div', { class: 'pace-cell', data: { cell: field } },
    el('span', { class: 'int-lbl', text: t(key) }),
    el('span', { class: 'pace-val', text: formatLapTime(figures[field]) || DASH }),
    field === 'bestStintMean' && figures.bestStintLabel ? el('span', { class: 'int-sub', text: figures.bestStintLabel }) : null)));
}

function drawFuel() {
  const body = byId('fuelBody');
  if (!body) return;
  const tank = tankCapacity.get();
  const rows = fuelRows(raceState.view(), selection.get().bikes, tank);
  if (!rows.length) {
    fill(body, el('p', { class: 'float-empty', text: t('fuel_no_selection') }));
    return;
  }
  fill(body, rows.map((row) => el('div', { class: 'fuel-row', data: { bike: row.number, level: row.level ?? '' } },
    el('span', { class: 'fuel-chip', text: `#${row.number}` }),
    el('span', { class: 'fuel-gauge' }, el('span', {
      class: ['fuel-fill', row.level && `fuel-${row.level}`], style: { width: `${Math.round((row.share ?? 0) * 100)}%` },
    })),
    el('span', { class: 'fuel-litres', text: row.litres === null ? DASH : `${row.litres.toFixed(1)} L` }),
    el('span', { class: 'fuel-laps', text: row.lapsLeft === null ? DASH : t('fuel_laps', { laps: row.lapsLeft }) }),
    el('span', { class: 'fuel-cons', text: `${consumptionText(row.consumption)} L/${t('fuel_lap_unit')}` }))));
}

const DRAWERS = { intFloat: drawIntervals, paceFloat: drawPace, fuelFloat: drawFuel };

function drawOpen() {
  for (const [id, draw] of Object.entries(DRAWERS)) if (isPanelOpen(id)) draw();
}

onPanelOpen((id, open) => {
  if (open) DRAWERS[id]?.();
});
pageBatcher.onFlush((names) => {
  if ([...names].some((name) => WATCHED.has(name))) drawOpen();
});
onLanguage(drawOpen);
