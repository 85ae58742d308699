// The state beside the race: what the user selected and the tower's filters, each a
// store that notifies once per frame like the race state. What is kept between runs
// lives in core/settings.js instead. The tower, the views and
// the panels read them from here and change them only through the functions below.
import { NEUTRAL_FILTERS, keepFiltersOf } from '../logic/filters.js';
import * as pick from '../logic/selection.js';
import { raceState } from './race_state.js';
import { createStore } from './store.js';

// "Mon équipe" itself is the setting myTeam (settings/values.js): kept between runs.
export const selection = createStore('selection', pick.EMPTY_SELECTION);

// The filters belong to the session view: never stored, cleared by "✕".
export const filters = createStore('filters', NEUTRAL_FILTERS);

const change = (transition) => (...args) => selection.update((value) => transition(value, ...args));

export const selectionActions = Object.freeze({
  toggleBike: change(pick.toggleBike),
  selectBikes: change(pick.selectBikes),
  clearSelection: change(pick.clearSelection),
  setReference: change(pick.setReference),
  chooseReference: change(pick.chooseReference),
  togglePin: change(pick.togglePin),
  applyMyTeam: change(pick.applyMyTeam),
});

export function referenceBike() {
  return pick.referenceOf(selection.get());
}

export function setFilters(fields) {
  filters.update((value) => ({ ...value, ...fields }));
}

// A newly loaded session keeps only the selected and pinned bikes it has, and the
// filters only what its bikes have; the polls of the same session and a return to the
// welcome screen change nothing.
let seenSession = raceState.session();
raceState.subscribe((view, feed, session) => {
  if (session === seenSession) return;
  seenSession = session;
  if (session === 0) return;
  selection.update((value) => pick.keepBikesOf(value, view.snapshot.bikes.map((bike) => bike.number)));
  filters.update((value) => keepFiltersOf(value, view.snapshot.bikes));
});
