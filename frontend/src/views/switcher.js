// The analysis column: one switcher owns the tabs, the options row, the legend, the one
// chart canvas with its empty state, and the views' containers. Only the view on screen
// draws; the others are marked stale by each batch and draw when their tab is chosen.
// The tabs follow the saved order (dragged along the bar, or set by a role profile);
// a national series' session offers only the views its data can fill, without
// touching the saved order.
import { byId, onReady, setText } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { callHandler, registerHandlers } from '../core/registry.js';
import { themedChart } from '../core/charts.js';
import { showsPanelAlone } from '../core/window_kind.js';
import { droppedBefore } from '../logic/view_order.js';
import { currentFrame, onBatch } from './frame.js';
import { clearLegend } from './controls.js';
import { createSlot } from './host.js';
import { currentTabOrder, getView, helpPageOf, onViewRegistered, saveTabOrder } from './registry.js';

const DRAG_START_PX = 5;

let tabsBar = null;
let defaultOrder = [];
const slots = new Map();
let active = null;
// The chart on the shared canvas and the view it belongs to.
let canvasChart = null;
let canvasView = null;

const part = {
  opts: () => byId('opts'),
  legend: () => byId('legendrow'),
  canvasHost: () => document.querySelector('.chartwrap .canvas-host'),
  canvas: () => byId('chart'),
  empty: () => byId('empty'),
  wraps: () => [...document.querySelectorAll('.chartwrap > .view-wrap')],
};

// The column's colours are those of the analysis column's element.
const columnElement = () => document.querySelector('.chartwrap') ?? document.documentElement;

const place = {
  frame: currentFrame,
  get legend() {
    return part.legend();
  },
  wrap: (id) => byId(id),
  chart(viewId, makeConfig) {
    if (canvasView === viewId && canvasChart) return canvasChart;
    canvasChart?.destroy();
    canvasChart = themedChart(part.canvas(), makeConfig(), columnElement());
    canvasView = viewId;
    return canvasChart;
  },
  currentChart: (viewId) => (canvasView === viewId ? canvasChart : null),
  redraw(slot) {
    if (slot.definition.id === active) draw(slot, currentFrame());
  },
};

function slotOf(id) {
  let slot = slots.get(id);
  if (!slot) {
    const definition = getView(id);
    if (!definition) return null;
    slot = createSlot(definition, place);
    slots.set(id, slot);
  }
  return slot;
}

function tabOf(id) {
  return [...tabsBar.querySelectorAll('.vtab')].find((tab) => tab.dataset.v === id) ?? null;
}

function offered(id, frame) {
  const definition = getView(id);
  return definition !== null && (!frame.national || definition.national);
}

// The tabs in the saved order, each labelled in the current language; a tab of the
// page whose view is not there, or not offered, is hidden.
function layoutTabs(frame) {
  const order = currentTabOrder(defaultOrder);
  const tabs = order.map((id) => tabOf(id) ?? Object.assign(document.createElement('button'), { type: 'button', className: 'vtab' }));
  tabs.forEach((tab, i) => {
    if (!tab.dataset.v) tab.dataset.v = order[i];
  });
  const inPlace = [...tabsBar.querySelectorAll('.vtab')].filter((tab) => tabs.includes(tab));
  if (inPlace.length !== tabs.length || inPlace.some((tab, i) => tab !== tabs[i])) tabsBar.append(...tabs);
  order.forEach((id, i) => {
    const label = getView(id).tab ? t(getView(id).tab) : '';
    if (label && tabs[i].textContent !== label) setText(tabs[i], label);
  });
  for (const tab of tabsBar.querySelectorAll('.vtab')) {
    const hidden = !offered(tab.dataset.v, frame);
    if (tab.hidden !== hidden) tab.hidden = hidden;
  }
  return order.filter((id) => offered(id, frame));
}

function showSurfaces(slot, frame) {
  const surface = slot.surface();
  const isEmpty = slot.definition.needsBikes && frame.bikes.length === 0;
  part.canvasHost().hidden = !(surface === 'chart' || isEmpty);
  part.canvas().hidden = surface !== 'chart';
  part.empty().hidden = !isEmpty;
  for (const wrap of part.wraps()) wrap.hidden = isEmpty || wrap.id !== surface;
}

function draw(slot, frame) {
  showSurfaces(slot, frame);
  slot.render(frame);
}

// The chosen tab is scrolled into the tab row's view (the row alone, never the page),
// so a view chosen from elsewhere (a shortcut, a profile, the palette) shows its tab.
// The row is the tabs' offset parent: offsets and scrolling are in the same units
// whatever the page's zoom.
function revealActiveTab() {
  const tab = active === null ? null : tabOf(active);
  if (!tab || tab.hidden) return;
  const start = tab.offsetLeft;
  const end = start + tab.offsetWidth;
  if (start < tabsBar.scrollLeft) tabsBar.scrollLeft = start;
  else if (end > tabsBar.scrollLeft + tabsBar.clientWidth) tabsBar.scrollLeft = end - tabsBar.clientWidth;
}

export function showView(id) {
  const frame = currentFrame();
  const offeredIds = layoutTabs(frame);
  const chosen = offeredIds.includes(id) ? id : offeredIds[0] ?? null;
  if (chosen === null) return;
  const slot = slotOf(chosen);
  if (chosen !== active) {
    active = chosen;
    for (const tab of tabsBar.querySelectorAll('.vtab')) tab.classList.toggle('on', tab.dataset.v === chosen);
    // A view without options leaves the row empty, so it takes no room.
    part.opts().replaceChildren(...(slot.options.childElementCount ? [slot.options] : []));
    clearLegend(part.legend());
    draw(slot, frame);
    revealActiveTab();
  } else if (slot.isStale()) {
    draw(slot, frame);
  }
}

export function activeView() {
  return active;
}

function onChange(names) {
  if (showsPanelAlone()) return;
  let concerned = false;
  for (const slot of slots.values()) {
    if (slot.concerns(names)) {
      slot.markStale();
      concerned = true;
    }
  }
  if (names.has('language')) writeFixedTexts();
  if (concerned || names.has('setting:viewOrder') || names.has('language') || names.has('race')) showView(active);
  // The labels or the order moved the tabs.
  if (names.has('setting:viewOrder') || names.has('language')) revealActiveTab();
}

function writeFixedTexts() {
  const empty = part.empty();
  setText(empty.querySelector('b'), t('vw_empty_title'));
  setText(empty.querySelector('span'), t('vw_empty_hint'));
}

// Dragging a tab along the bar: it follows the pointer over the other tabs (drawn faint
// while it moves) and the new order is saved when it is let go. A press that does not
// move is a click.
function installDragging() {
  let drag = null;
  tabsBar.addEventListener('pointerdown', (event) => {
    const tab = event.target.closest?.('.vtab');
    if (!tab || event.button !== 0) return;
    drag = { tab, x: event.clientX, moved: false, pointer: event.pointerId };
  });
  tabsBar.addEventListener('pointermove', (event) => {
    if (!drag || event.pointerId !== drag.pointer) return;
    if (!drag.moved && Math.abs(event.clientX - drag.x) < DRAG_START_PX) return;
    if (!drag.moved) {
      drag.moved = true;
      drag.tab.classList.add('vtab-dragging');
      tabsBar.setPointerCapture?.(event.pointerId);
    }
    const over = [...tabsBar.querySelectorAll('.vtab:not([hidden])')].find((tab) => {
      const box = tab.getBoundingClientRect();
      return tab !== drag.tab && event.clientX >= box.left && event.clientX <= box.right;
    });
    if (!over) return;
    const box = over.getBoundingClientRect();
    const before = event.clientX < box.left + box.width / 2;
    over.parentNode.insertBefore(drag.tab, before ? over : over.nextSibling);
  });
  const finish = (event) => {
    if (!drag || event.pointerId !== drag.pointer) return;
    const { tab, moved } = drag;
    drag = null;
    tab.classList.remove('vtab-dragging');
    if (!moved) return;
    // The click that ends a drag is not a choice of tab.
    tabsBar.addEventListener('click', (click) => click.stopPropagation(), { capture: true, once: true });
    const shown = [...tabsBar.querySelectorAll('.vtab:not([hidden])')].map((item) => item.dataset.v);
    const order = currentTabOrder(defaultOrder);
    const next = droppedBefore(order, tab.dataset.v, shown[shown.indexOf(tab.dataset.v) + 1] ?? null);
    if (next.join() !== order.join()) saveTabOrder(next);
  };
  tabsBar.addEventListener('pointerup', finish);
  tabsBar.addEventListener('pointercancel', finish);
  tabsBar.addEventListener('click', (event) => {
    const tab = event.target.closest?.('.vtab');
    if (tab) showView(tab.dataset.v);
  });
}

// "◀" hides the tower, "▶" the analysis; the chart follows its new width.
function togglePanel(side) {
  const shell = document.querySelector('.shell');
  if (!shell || (side !== 'left' && side !== 'right')) return;
  shell.classList.toggle(side === 'left' ? 'hide-left' : 'hide-right');
  requestAnimationFrame(() => canvasChart?.resize());
}

// F1: the help chapter of the view on screen.
function helpKey() {
  const [fr, en] = helpPageOf(active);
  return callHandler('openHelp', [fr, en]);
}

registerHandlers({ togglePanel, _helpKey: helpKey });

onReady(() => {
  tabsBar = byId('viewtabs');
  if (!tabsBar) return;
  defaultOrder = [...tabsBar.querySelectorAll('.vtab')].map((tab) => tab.dataset.v);
  installDragging();
  writeFixedTexts();
  onBatch(onChange);
  onViewRegistered(() => showView(active));
  showView(null);
});
