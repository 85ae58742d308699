// The command palette (Ctrl+K, "⌨ Palette de commandes"): a dialog of the overlay stack
// listing what the user can do now, filtered as they type (logic/palette.js). Its
// entries are read from the page at each keystroke, so it never offers what is not
// available: the workspaces, every control of the top bar, the ⋯ menu, the welcome
// screen and the analysis tabs that is offered at that moment (navigation/offered.js),
// and the bikes of the session. Running an entry closes the palette first, then does
// exactly what a click on that control does (a bike is selected and brought into view
// in the race workspace). While it is open, the session's polls redraw the list with the
// typed text and the current entry kept.
import { byId, el, fill, setText } from '../core/dom.js';
import { onLanguage, t } from '../core/i18n.js';
import { closeOverlay, isOverlayOpen, openOverlay } from '../core/overlay.js';
import { raceState } from '../core/race_state.js';
import { callHandler, hasHandler, registerHandlers } from '../core/registry.js';
import { filterEntries, keepCurrent, moveCurrent } from '../logic/palette.js';
import { goToBike } from '../tower/index.js';
import { isOffered } from './offered.js';

const SPACES = [
  { id: 'course', icon: '🏁', key: 'space_course', button: 'spaceBtnCourse' },
  { id: 'dash', icon: '📊', key: 'space_dash', button: 'spaceBtnDash' },
  { id: 'stock', icon: '📦', key: 'space_stock', button: 'spaceBtnStock' },
  { id: 'scouting', icon: '🔎', key: 'space_scouting' },
  { id: 'qualif', icon: '⏱', key: 'space_qualif' },
  { id: 'compare', icon: '🏎️', key: 'space_compare' },
];

// Where the palette looks for controls, and the category each place gives them.
const CONTROL_PLACES = [
  { selector: '.topbar .tb-right button', category: 'nav_cat_action' },
  { selector: '#moreMenu .mm-item', category: 'nav_cat_action' },
  { selector: '#welcomeOverlay .wel-station:not(.wel-go), #welResumeBtn, #welDemoBtn', category: 'nav_cat_action' },
  { selector: '#viewtabs .vtab', category: 'nav_cat_view' },
];

// Controls the palette never lists: itself, and the menu that leads to it.
const LEFT_OUT = new Set(['cmdPaletteBtn', 'moreBtn']);

const collapse = (text) => String(text ?? '').replace(/\s+/g, ' ').trim();

const isIcon = (word) => word !== '' && !/[\p{L}\p{N}]/u.test(word);

// A control's icon and label: its text, the leading symbol taken as the icon, and its
// tooltip or spoken name when the text is only an icon ("⛶" gives "Plein écran (F)").
function controlLabel(element) {
  // A welcome station names itself in its bold line; the line under it only explains.
  const named = element.querySelector('b');
  const words = collapse(named ? named.textContent : element.textContent).split(' ');
  const icon = isIcon(words[0]) ? words.shift() : '';
  let label = words.join(' ');
  if (!label) label = collapse(element.getAttribute('aria-label') || element.getAttribute('title')).replace(/\s·\s.*$/, '');
  return { icon, label };
}

function spaceEntries() {
  if (!hasHandler('switchSpace')) return [];
  return SPACES.filter((space) => !space.button || isOffered(byId(space.button))).map((space) => ({
    key: `space:${space.id}`,
    icon: space.icon,
    label: t(space.key),
    category: t('nav_cat_space'),
    run: () => callHandler('switchSpace', [space.id]),
  }));
}

function controlEntries() {
  const seen = new Set();
  const list = [];
  for (const place of CONTROL_PLACES) {
    for (const element of document.querySelectorAll(place.selector)) {
      if (seen.has(element) || LEFT_OUT.has(element.id) || !isOffered(element)) continue;
      seen.add(element);
      const { icon, label } = controlLabel(element);
      if (!label) continue;
      const key = element.id ? `id:${element.id}` : `${place.selector}:${label}`;
      list.push({ key, icon, label, category: t(place.category), run: () => element.click() });
    }
  }
  return list;
}

function bikeEntries() {
  return raceState.snapshot().bikes.map((bike) => ({
    key: `bike:${bike.number}`,
    icon: '🏍',
    label: `#${bike.number} ${collapse(bike.team)}`,
    category: t('nav_cat_bike'),
    keywords: [bike.cat, ...(Array.isArray(bike.drivers) ? bike.drivers : [])].join(' '),
    run: () => {
      callHandler('switchSpace', ['course']);
      goToBike(bike.number);
    },
  }));
}

function allEntries() {
  return [...spaceEntries(), ...controlEntries(), ...bikeEntries()];
}

// ---- the list on screen ---------------------------------------------------------------

let shown = [];
let current = null;

function input() {
  return byId('cmdPaletteInput');
}

function render() {
  const list = byId('cmdPaletteList');
  const empty = byId('cmdPaletteEmpty');
  if (!list) return;
  const query = input()?.value ?? '';
  shown = filterEntries(allEntries(), query);
  current = keepCurrent(shown, current);
  fill(list, ...shown.map((entry) => el('div', {
    class: `cmd-item${entry.key === current ? ' sel' : ''}`,
    attrs: { role: 'option', 'aria-selected': String(entry.key === current) },
    data: { key: entry.key },
  },
  el('span', { class: 'cmd-ico', text: entry.icon }),
  el('span', { class: 'cmd-lbl', text: entry.label }),
  el('span', { class: 'cmd-cat', text: entry.category }))));
  if (empty) {
    empty.hidden = shown.length > 0;
    if (!shown.length) setText(empty, t('nav_cmd_empty'));
  }
}

function rowOf(key) {
  return [...(byId('cmdPaletteList')?.children ?? [])].find((row) => row.dataset.key === key) ?? null;
}

function markCurrent(key, { scroll = true } = {}) {
  current = key;
  for (const row of byId('cmdPaletteList')?.children ?? []) {
    const on = row.dataset.key === key;
    row.classList.toggle('sel', on);
    row.setAttribute('aria-selected', String(on));
  }
  if (scroll) rowOf(key)?.scrollIntoView({ block: 'nearest' });
}

function run(key) {
  const entry = shown.find((item) => item.key === key);
  closeCmdPalette();
  entry?.run();
}

// ---- handlers ------------------------------------------------------------------------

function openCmdPalette() {
  const palette = byId('cmdPalette');
  if (!palette || isOverlayOpen(palette)) return;
  const field = input();
  if (field) field.value = '';
  current = null;
  openOverlay(palette, { onClose: () => { shown = []; } });
  render();
  field?.focus();
}

function closeCmdPalette() {
  const palette = byId('cmdPalette');
  if (palette) closeOverlay(palette);
}

// A new text starts again from the best match; a redraw of the session keeps the entry.
function cmdPaletteFilter() {
  current = null;
  render();
}

function cmdPaletteKey(context) {
  const event = context?.event;
  if (!event) return;
  if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
    event.preventDefault();
    markCurrent(moveCurrent(shown, current, event.key === 'ArrowDown' ? 1 : -1));
  } else if (event.key === 'Enter') {
    event.preventDefault();
    if (current !== null) run(current);
  } else if (event.key === 'Escape' || (event.key.toLowerCase() === 'k' && event.ctrlKey)) {
    event.preventDefault();
    closeCmdPalette();
  }
}

export function installPalette() {
  const list = byId('cmdPaletteList');
  list?.addEventListener('click', (event) => {
    const row = event.target instanceof Element ? event.target.closest('.cmd-item') : null;
    if (row) run(row.dataset.key);
  });
  list?.addEventListener('mousemove', (event) => {
    const row = event.target instanceof Element ? event.target.closest('.cmd-item') : null;
    if (row && row.dataset.key !== current) markCurrent(row.dataset.key, { scroll: false });
  });
  const redraw = () => {
    if (isOverlayOpen(byId('cmdPalette'))) render();
  };
  raceState.subscribe(redraw);
  onLanguage(redraw);
  registerHandlers({ openCmdPalette, closeCmdPalette, cmdPaletteFilter, cmdPaletteKey });
}
