// What a view draws from: one frame per batch of changes and per place. A frame is
// built after the stores of that batch have all changed (the batcher's flush), so a
// live poll that moves the race, the clock and the selection together draws once.
//
// A place owns its frame: the analysis column's follows the page's selection and
// reference (the tower's clicks); any other place (a floating panel, a widget, a second
// window, a printed page) may hold bikes and a reference of its own, the page's
// settings it overrides (options: percent, stintSetting) and the element whose tokens
// colour it (palette). Its controls act on what it holds (frame actions), never on
// another place's.
import { currentLanguage } from '../core/i18n.js';
import { selection, selectionActions } from '../core/page_state.js';
import { raceState } from '../core/race_state.js';
import { sessionClockKind, sessionNow } from '../core/session_clock.js';
import { createStore, pageBatcher } from '../core/store.js';
import { currentTheme, token } from '../core/theme.js';
import { bikeColourToken, riderShade } from '../logic/bike_colours.js';
import * as pick from '../logic/selection.js';
import { slowLapThreshold } from '../filters/settings.js';
import { fuelTarget, liveSource, stintTargets } from '../settings/values.js';

export const NATIONAL_SOURCES = Object.freeze(['fsbk', 'promosport']);

// The stores whose changes every view draws again for; a view adds its own (`watch`),
// a place with its selection its own store.
export const FRAME_STORES = Object.freeze([
  'race', 'selection', 'language', 'theme', 'sessionClock',
  'setting:slowLapThreshold', 'setting:fuelTarget', 'setting:stintTargets', 'setting:liveSource',
]);

// A national series' session (or, with none loaded, the national source chosen).
export function isNationalSession(snapshot, session) {
  const source = session > 0 ? snapshot.source : liveSource.get();
  return NATIONAL_SOURCES.includes(String(source ?? '').toLowerCase());
}

// The colours of a place, read from its element's computed style (a subtree may map the
// tokens onto its own values: a light panel in the dark theme, a printed page), each
// token once: a read of computed style makes the engine restyle the page first, so the
// palette is kept until the theme changes (a place's frame makes a new one then).
export function placePalette(element) {
  const read = new Map();
  const shades = new Map();
  const tokenOf = (name) => {
    if (!read.has(name)) read.set(name, token(name, typeof element === 'function' ? element() : element));
    return read.get(name);
  };
  const colour = (number) => tokenOf(bikeColourToken(number));
  return Object.freeze({
    token: tokenOf,
    colour,
    riderColour(number, riderIndex) {
      const key = `${number}\u001f${riderIndex}`;
      if (!shades.has(key)) shades.set(key, riderShade(colour(number), riderIndex));
      return shades.get(key);
    },
  });
}

// A place's own selection: its bikes in the order given and its reference, in a store
// of its own, changed only by its controls. Same transitions as the page's selection.
let placeCount = 0;
export function createPlaceSelection({ bikes = [], reference = null } = {}) {
  placeCount += 1;
  const store = createStore(`place:${placeCount}`, pick.chooseReference(pick.selectBikes(pick.EMPTY_SELECTION, bikes), reference ?? ''));
  const change = (transition) => (...args) => store.update((value) => transition(value, ...args));
  return Object.freeze({
    name: store.name,
    get: () => store.get(),
    actions: Object.freeze({ selectBikes: change(pick.selectBikes), chooseReference: change(pick.chooseReference) }),
  });
}

// The frame builder of a place. own: the place's selection (createPlaceSelection) or
// null to follow the page's; options: {percent, stintSetting} in place of the page's
// settings; palette: the element (or a function giving it) whose tokens colour the place.
export function frameSource({ own = null, options = {}, palette = () => document.documentElement } = {}) {
  let cached = null;
  let cachedKey = null;
  let colours = null;
  const chosenSelection = () => (own ? own.get() : selection.get());
  const actions = own ? own.actions : selectionActions;
  return function currentFrame() {
    const view = raceState.view();
    const chosen = chosenSelection();
    const percent = options.percent ?? slowLapThreshold.get();
    const stintSetting = options.stintSetting ?? fuelTarget.get();
    const manualTargets = stintTargets.get();
    const key = [view, chosen, percent, currentLanguage(), stintSetting, manualTargets, liveSource.get(), sessionClockKind(), currentTheme()];
    // The clock of a running source moves between batches: read it every time.
    const clock = sessionClockKind();
    const now = sessionNow(view.snapshot);
    if (cached && cachedKey.every((item, i) => Object.is(item, key[i])) && (clock === null || cached.now === now)) return cached;
    const present = new Set(view.snapshot.bikes.map((bike) => bike.number));
    const session = raceState.session();
    const reference = pick.referenceOf(chosen);
    // The place's colours are read again when the theme changes.
    if (colours?.theme !== currentTheme()) colours = { theme: currentTheme(), palette: placePalette(palette) };
    cached = Object.freeze({
      view,
      session,
      feed: raceState.feed(),
      // The selected bikes of this session, in the order they were clicked.
      bikes: Object.freeze(chosen.bikes.filter((number) => present.has(number))),
      reference: present.has(reference) ? reference : null,
      percent,
      lang: currentLanguage(),
      // 'live' or 'replay' while a source drives the session clock, else null.
      clock,
      now,
      stintSetting,
      // The laps per tank typed by hand, by bike.
      manualTargets,
      national: isNationalSession(view.snapshot, session),
      palette: colours.palette,
      // What the place's controls change: its own selection, or the page's.
      actions,
    });
    cachedKey = key;
    return cached;
  };
}

// The analysis column's frame: the page's selection and reference, the column's colours.
export const currentFrame = frameSource({ palette: () => document.querySelector('.chartwrap') ?? document.documentElement });

// listener(names) once per batch, with the names of the stores that changed.
export function onBatch(listener) {
  return pageBatcher.onFlush(listener);
}
