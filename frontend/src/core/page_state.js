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

// The bikes the page selected on its own (a national series selects every bike of its
// sessions), as opposed to bikes the user chose: the alerts that follow the user's
// choice leave them out. A bike the user then touches (a click, a right click, the
// go-to field, "Mon équipe") is his from then on.
const automatic = new Set();
const chosen = (transition, numbersOf) => (...args) => {
  for (const number of numbersOf(...args)) automatic.delete(String(number));
  change(transition)(...args);
};
const one = (value) => [value];
const all = (values) => values;

export const selectionActions = Object.freeze({
  toggleBike: chosen(pick.toggleBike, one),
  selectBikes: chosen(pick.selectBikes, all),
  clearSelection: (...args) => {
    automatic.clear();
    change(pick.clearSelection)(...args);
  },
  setReference: chosen(pick.setReference, one),
  chooseReference: change(pick.chooseReference),
  togglePin: change(pick.togglePin),
  applyMyTeam: chosen(pick.applyMyTeam, all),
  // The selection another window holds, as it sent it (a secondary window follows the
  // main window's): only bike numbers as texts are kept.
  follow: (value) => {
    const numbers = (list) => (Array.isArray(list) ? list.filter((item) => typeof item === 'string' && item.length <= 12).slice(0, 500) : []);
    const bikes = numbers(value?.bikes);
    const reference = typeof value?.reference === 'string' && bikes.includes(value.reference) ? value.reference : null;
    automatic.clear();
    selection.set({ bikes, reference, pinned: numbers(value?.pinned) });
  },
  // The page's own selection of bikes the user did not pick.
  selectAutomatically: (values) => {
    const held = new Set(selection.get().bikes);
    for (const value of values) if (!held.has(String(value))) automatic.add(String(value));
    change(pick.selectBikes)(values);
  },
});

// The selected bikes the user chose himself, in the selection's order.
export function handPickedBikes() {
  return selection.get().bikes.filter((number) => !automatic.has(number));
}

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
