// The page's theme: the dark "qiro" (the root's own values) or "light" (the root class
// `light` replaces the theme tokens). This module alone owns the choice, a stored
// preference, and puts it on the root element before anyone hears of it, so that a
// listener (a chart re-reading its colours) always reads the new theme's tokens.
import { defineSetting, validators } from './settings.js';
import { createStore } from './store.js';

export const THEMES = Object.freeze(['qiro', 'light']);
export const DATA_COLOURS = 13;

export const themeSetting = defineSetting('theme', {
  default: 'qiro',
  kind: 'preference',
  validate: validators.oneOf(...THEMES),
});

function root() {
  return globalThis.document?.documentElement ?? null;
}

// The colours change at once: the controls' colour transitions would otherwise show
// the switch (or, at start, the light theme taking over from the dark) as a fade.
function applyTheme(name) {
  const element = root();
  const light = name === 'light';
  if (!element || element.classList.contains('light') === light) return;
  element.classList.add('theme-switch');
  element.classList.toggle('light', light);
  // Reading a layout value makes the engine restyle now, without the transitions.
  void element.offsetHeight;
  element.classList.remove('theme-switch');
}

applyTheme(themeSetting.get());
const theme = createStore('theme', themeSetting.get());
// Another window, an imported configuration or a profile changed the stored choice.
themeSetting.subscribe((value) => {
  applyTheme(value);
  theme.set(value);
});

export function currentTheme() {
  return theme.get();
}

// Gives false when the name is not one of THEMES.
export function setTheme(name) {
  if (!themeSetting.set(name)) return false;
  applyTheme(themeSetting.get());
  theme.set(themeSetting.get());
  return true;
}

export function onTheme(listener) {
  return theme.subscribe(listener);
}

// A design token's current value, as the stylesheet resolves it on the root (or on
// `element`, for tokens a subtree maps onto its own, as the top bar does).
export function token(name, element = root()) {
  if (!element) return '';
  return getComputedStyle(element).getPropertyValue(name).trim();
}

// The colour of chart series `index` (from 0), cycling through the data palette.
export function dataColour(index, element = root()) {
  const n = ((Math.trunc(index) % DATA_COLOURS) + DATA_COLOURS) % DATA_COLOURS;
  return token(`--data-${n + 1}`, element);
}
