// The five floating panels (intervals, circuit map, pace, fuel, race log): each opened
// and closed by its handler, moved by its title bar, resized from its corner (the
// element's own resize handle), raised by a click within the panels' band (never above
// the dialogs, the welcome screen or the terms gate), and kept where it was left, one
// record per panel and per workspace. The race and dashboard workspaces show them; the
// others hide them without closing them. What a panel shows is its own module's.
import { byId, onReady } from '../core/dom.js';
import { registerHandlers } from '../core/registry.js';
import { defineSetting, deferredSave } from '../core/settings.js';
import { isMainWindow, windowLabel } from '../core/window_kind.js';
import {
  PANELS, PANEL_IDS, PANEL_SPACES, clampRect, panelById, raised, readLayout, recordOf, withRecord, zIndexOf,
} from '../logic/panel_layout.js';
import { isPanelOpen, tellPanelOpen } from './state.js';
import './figures.js';
import './journal.js';
import './map.js';
import './texts.js';

const Z_FLOAT = 500;
const SAVE_DELAY_MS = 400;

export const floatLayout = defineSetting('floatLayout', {
  default: readLayout({}), validate: readLayout, kind: 'layout', inProfile: true,
});
const saver = deferredSave(floatLayout, SAVE_DELAY_MS);
// The layout as the page holds it now; written through the deferred save.
let layout = floatLayout.get();
let order = [];

// The workspace whose records apply ('course': no workspace class), or null in a
// workspace that hides the panels.
function currentSpace() {
  const spaces = [...document.body.classList].filter((name) => name.startsWith('space-'));
  if (!spaces.length) return 'course';
  return spaces.includes('space-dash') ? 'dash' : null;
}

function bodyZoom() {
  const zoom = Number.parseFloat(getComputedStyle(document.body).zoom);
  return Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
}

// The window in the panels' own coordinates (the page's zoom divides it).
function viewport() {
  const zoom = bodyZoom();
  return { width: window.innerWidth / zoom, height: window.innerHeight / zoom };
}

function topLimit() {
  const bar = document.querySelector('.topbar');
  return bar ? Math.max(0, bar.offsetHeight) : 0;
}

function remember(id, fields) {
  const space = currentSpace();
  if (!space) return;
  layout = withRecord(layout, space, id, fields);
  // A secondary window reads the layout, never writes it.
  if (isMainWindow()) saver.schedule(layout);
}

function rectOf(panel) {
  return { x: panel.offsetLeft, y: panel.offsetTop, w: panel.offsetWidth, h: panel.offsetHeight };
}

function place(panel, rect) {
  const kind = panelById(panel.id);
  const fitted = clampRect({ h: panel.offsetHeight, ...rect }, viewport(), { minWidth: kind.minWidth, minHeight: kind.minHeight, top: topLimit() });
  Object.assign(panel.style, {
    left: `${fitted.x}px`, top: `${fitted.y}px`, right: 'auto', bottom: 'auto', width: `${fitted.w}px`,
  });
  if (rect.h !== undefined) panel.style.height = `${fitted.h}px`;
  return fitted;
}

function restack() {
  for (const id of order) {
    const panel = byId(id);
    if (panel) panel.style.zIndex = String(zIndexOf(order, id, Z_FLOAT));
  }
}

export function raisePanel(id) {
  if (order.at(-1) === id) return;
  order = raised(order, id);
  restack();
}

function setOpen(id, open, { keep = true } = {}) {
  const panel = byId(id);
  if (!panel) return;
  const was = panel.classList.contains('open');
  panel.classList.toggle('open', open);
  if (open) {
    const record = recordOf(layout, currentSpace() ?? 'course', id);
    if (record) place(panel, { x: record.x, y: record.y, w: record.w ?? panel.offsetWidth, ...(record.h ? { h: record.h } : {}) });
    else if (panel.style.left) place(panel, rectOf(panel));
    raisePanel(id);
  } else {
    order = order.filter((other) => other !== id);
  }
  // A closed panel has no box: its record keeps the place it had.
  if (keep) remember(id, open ? { ...rectOf(panel), open } : { open });
  if (was !== open) tellPanelOpen(id, open);
}

export function togglePanel(id) {
  setOpen(id, !isPanelOpen(id));
}

export function closePanel(id) {
  setOpen(id, false);
}

// The workspace changed: each panel takes that workspace's record.
function followSpace() {
  const space = currentSpace();
  if (!space || !PANEL_SPACES.includes(space)) return;
  for (const { id } of PANELS) {
    const record = recordOf(layout, space, id);
    setOpen(id, record?.open ?? false, { keep: false });
  }
}

// ---- moving -----------------------------------------------------------------------

function installDrag(panel) {
  const bar = byId(`${panel.id}Bar`);
  panel.addEventListener('pointerdown', () => raisePanel(panel.id));
  if (!bar) return;
  bar.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || event.target.closest('button, select, input')) return;
    if (document.body.classList.contains('widget-mode')) return;
    event.preventDefault();
    const zoom = bodyZoom();
    const start = { x: event.clientX, y: event.clientY, left: panel.offsetLeft, top: panel.offsetTop };
    bar.setPointerCapture?.(event.pointerId);
    const move = (next) => {
      place(panel, {
        x: start.left + (next.clientX - start.x) / zoom, y: start.top + (next.clientY - start.y) / zoom, w: panel.offsetWidth,
      });
    };
    const end = () => {
      bar.removeEventListener('pointermove', move);
      bar.removeEventListener('pointerup', end);
      bar.removeEventListener('pointercancel', end);
      remember(panel.id, rectOf(panel));
    };
    bar.addEventListener('pointermove', move);
    bar.addEventListener('pointerup', end);
    bar.addEventListener('pointercancel', end);
  });
}

// The corner's resize is the element's own: its new size is recorded once it settles.
function watchSize(panel) {
  if (typeof ResizeObserver !== 'function') return;
  let known = null;
  new ResizeObserver(() => {
    if (!panel.classList.contains('open') || document.body.classList.contains('widget-mode')) return;
    const size = `${panel.offsetWidth}x${panel.offsetHeight}`;
    if (known === null) {
      known = size;
      return;
    }
    if (size === known) return;
    known = size;
    remember(panel.id, { ...rectOf(panel), h: panel.offsetHeight });
  }).observe(panel);
}

function clampAll() {
  for (const { id } of PANELS) {
    const panel = byId(id);
    if (panel?.classList.contains('open') && panel.style.left) place(panel, rectOf(panel));
  }
}

const TOGGLES = {
  toggleIntFloat: 'intFloat', toggleMapFloat: 'mapFloat', togglePaceFloat: 'paceFloat',
  toggleFuelFloat: 'fuelFloat', toggleJournalFloat: 'journalFloat',
};
registerHandlers(Object.fromEntries(Object.entries(TOGGLES).map(([name, id]) => [name, () => togglePanel(id)])));

floatLayout.subscribe((value) => {
  // Another window (or a reset) changed the stored layout.
  if (saver.pending()) return;
  layout = value;
});

// The panel a detached window shows alone ("w_intFloat" shows intFloat), or null.
const alone = PANEL_IDS.find((id) => windowLabel() === `w_${id}`) ?? null;

onReady(() => {
  if (alone) {
    // Widget mode: the panel fills the window; nothing moves, nothing is stored.
    document.body.classList.add('widget-mode');
    byId(alone)?.classList.add('widget-full', 'open');
    tellPanelOpen(alone, true);
    return;
  }
  for (const { id } of PANELS) {
    const panel = byId(id);
    if (!panel) continue;
    installDrag(panel);
    watchSize(panel);
  }
  followSpace();
  let space = currentSpace();
  new MutationObserver(() => {
    if (currentSpace() === space) return;
    space = currentSpace();
    followSpace();
  }).observe(document.body, { attributes: true, attributeFilter: ['class'] });
  window.addEventListener('resize', clampAll);
});
