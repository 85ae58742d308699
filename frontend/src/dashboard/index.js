// The free dashboard and the race workspace's widgets: adding from the "＋" menu, moving
// by the title bar with grid snap (Shift or Alt: free, since a window manager may take
// Alt-drag), resizing by the corner, maximising, bringing to front, ordering, arranging,
// resetting, and the dashboard's pages. The arrangement is one layout setting (fractions
// of each board); the notes of the "📝 Pense-bête" are a setting of their own, so no
// reset, page deletion or profile ever touches them.
import { byId, el, fill, onReady, setText } from '../core/dom.js';
import { confirmBox } from '../core/confirm.js';
import { onBeforeClose } from '../core/close_flush.js';
import { onLanguage, t } from '../core/i18n.js';
import { closeOverlay, isOverlayOpen, openOverlay, toggleOverlay } from '../core/overlay.js';
import { onRaceChange } from '../core/race_state.js';
import { callHandler, hasHandler, registerHandlers } from '../core/registry.js';
import { deferredSave, defineSetting } from '../core/settings.js';
import { describeError, reportProblem } from '../core/problems.js';
import { showToast } from '../core/toast.js';
import { isMainWindow } from '../core/window_kind.js';
import {
  MAX_COURSE_WIDGETS, MAX_PAGES, MAX_WIDGETS, arrangeBoxes, defaultArrangement, fitBox, readArrangement, toFractions, toPixels,
} from '../logic/dashboard.js';
import { activeSpace } from '../layout/index.js';
import { onStockChange } from '../stock/index.js';
import { stintTargets } from '../settings/values.js';
import { selection } from '../core/page_state.js';
import { CATALOGUE, PANEL_ELEMENTS, PANEL_HANDLERS, bikeNumbers, createWidget, isWidgetKind } from './widgets.js';
import './texts.js';

export const arrangement = defineSetting('dashLayout', { default: defaultArrangement(), validate: readArrangement, kind: 'layout', inProfile: true });
const notesSetting = defineSetting('dashNotes', {
  default: { dash: '', course: '' }, kind: 'state',
  validate: (value) => (value && typeof value === 'object' && typeof value.dash === 'string' && typeof value.course === 'string' && value.dash.length <= 20000 && value.course.length <= 20000 ? { dash: value.dash, course: value.course } : undefined),
});
const notesSave = deferredSave(notesSetting, 400);
let notesDraft = null;
const notes = (workspace) => ({
  read: () => (notesDraft ?? notesSetting.get())[workspace],
  write: (text) => {
    notesDraft = { ...(notesDraft ?? notesSetting.get()), [workspace]: text.slice(0, 20000) };
    notesSave.schedule(notesDraft);
  },
});

// ---- boards ----------------------------------------------------------------------------------

const boards = {};
function board(workspace) {
  if (boards[workspace]?.isConnected) return boards[workspace];
  const node = el('div', { class: ['dash-board', workspace === 'course' && 'course-board'], attrs: { id: workspace === 'dash' ? 'dashBoard' : 'courseBoard' } });
  if (workspace === 'dash') byId('spaceDash')?.append(node);
  else document.body.append(node);
  boards[workspace] = node;
  return node;
}

// The board's size in the page's own pixels (the body is zoomed on narrow windows: its
// layout sizes, not the visual ones, are what the widgets' styles are in).
const pageZoom = () => parseFloat(getComputedStyle(document.body).zoom) || 1;

export function boardSize(workspace) {
  const node = board(workspace);
  if (node.offsetWidth > 0 && node.offsetHeight > 0) return { width: node.offsetWidth, height: node.offsetHeight };
  // A hidden board (the other workspace): the window below the top bar, less the toolbar.
  const style = getComputedStyle(document.documentElement);
  const top = (parseFloat(style.getPropertyValue('--topbar-h')) || 72) + (parseFloat(style.getPropertyValue('--topbanner-h')) || 0);
  const toolbar = workspace === 'dash' ? (byId('spaceDash')?.querySelector('.dash-toolbar')?.offsetHeight || 51) : 0;
  const zoom = pageZoom();
  return { width: Math.round(window.innerWidth / zoom), height: Math.max(200, Math.round(window.innerHeight / zoom - top - toolbar)) };
}

const shownWorkspace = () => {
  const space = activeSpace();
  return space === 'dash' || space === 'course' ? space : null;
};
// The workspace the toolbar buttons act on.
const targetWorkspace = () => (activeSpace() === 'dash' ? 'dash' : 'course');

// ---- the arrangement -------------------------------------------------------------------------

const current = () => arrangement.get();
function store(next) {
  arrangement.set(next);
}

function listOf(workspace, state = current()) {
  const all = state.widgets[workspace];
  return workspace === 'dash' ? all.filter((widget) => widget.page === state.activePage) : all;
}

function withWidgets(workspace, change, state = current()) {
  return { ...state, widgets: { ...state.widgets, [workspace]: change(state.widgets[workspace]) } };
}

let counter = 0;
const newId = (prefix) => `${prefix}${Date.now().toString(36)}${(counter += 1).toString(36)}`;

// A free place for a new widget: the first cell of a scan that overlaps nothing, else
// a cascade from the top left.
function freeBox(workspace, size) {
  const area = boardSize(workspace);
  const w = Math.min(1, size.width / area.width);
  const h = Math.min(1, size.height / area.height);
  const taken = listOf(workspace).map((widget) => widget.box);
  if (workspace === 'course') return fitBox({ x: 1 - w - 0.01 - taken.length * (w + 0.005), y: 1 - h - 0.01, w, h }, area);
  for (let y = 0; y + h <= 1.0001; y += 0.05) {
    for (let x = 0; x + w <= 1.0001; x += 0.05) {
      const box = { x, y, w, h };
      if (!taken.some((other) => x < other.x + other.w && other.x < x + w && y < other.y + other.h && other.y < y + h)) return fitBox(box, area);
    }
  }
  return fitBox({ x: 0.02 * taken.length, y: 0.03 * taken.length, w, h }, area);
}

const DEFAULT_SIZES = { standings: [720, 460], laptimes: [520, 320], laphistory: [480, 320], stintplan: [620, 300], clock: [300, 160], mini: [380, 360], notes: [300, 220], bike: [280, 160], compare: [460, 200] };

export function addWidget(kind, option = null, workspace = targetWorkspace()) {
  if (!isWidgetKind(kind)) return null;
  const state = current();
  if (workspace === 'course' && state.widgets.course.length >= MAX_COURSE_WIDGETS) {
    showToast({ title: t(`dw_w_${kind}`), message: t('dw_course_full'), kind: 'error' });
    return null;
  }
  if (state.widgets[workspace].length >= MAX_WIDGETS) return null;
  const [width, height] = DEFAULT_SIZES[kind] ?? [340, 220];
  const widget = { id: newId('w'), kind, option, page: workspace === 'dash' ? state.activePage : null, box: freeBox(workspace, { width, height }), maximised: false };
  store(withWidgets(workspace, (list) => [...list, widget], state));
  return widget.id;
}

function removeWidget(workspace, id) {
  store(withWidgets(workspace, (list) => list.filter((widget) => widget.id !== id)));
}

function changeWidget(workspace, id, fields) {
  store(withWidgets(workspace, (list) => list.map((widget) => (widget.id === id ? { ...widget, ...fields } : widget))));
}

// "⊞ Ranger": the widgets in the order of the list, then the open floating panels, in a grid.
function arrangeDashWidgets() {
  const workspace = targetWorkspace();
  const widgets = listOf(workspace);
  const panels = Object.values(PANEL_ELEMENTS).map(byId).filter((node) => node?.classList.contains('open'));
  const area = boardSize(workspace);
  const boxes = arrangeBoxes(widgets.length + panels.length, area);
  const placed = new Map(widgets.map((widget, i) => [widget.id, boxes[i]]));
  store(withWidgets(workspace, (list) => list.map((widget) => (placed.has(widget.id) ? { ...widget, box: placed.get(widget.id), maximised: false } : widget))));
  const origin = board(workspace).getBoundingClientRect();
  const top = origin.height > 0 ? origin.top / pageZoom() : window.innerHeight / pageZoom() - area.height;
  panels.forEach((panel, i) => {
    const px = toPixels(boxes[widgets.length + i], area);
    panel.style.setProperty('left', `${px.left}px`);
    panel.style.setProperty('top', `${top + px.top}px`);
    panel.style.setProperty('right', 'auto');
    panel.style.setProperty('width', `${px.width}px`);
    panel.style.setProperty('height', `${px.height}px`);
  });
}

// "↺ Réinitialiser": closes the dashboard's widgets; the pages and the notes stay.
function resetDashLayout() {
  store({ ...current(), widgets: { ...current().widgets, dash: [] } });
}

// ---- drawing ---------------------------------------------------------------------------------

// What is on screen: widget id to {node, body, content, kind, option, workspace}.
const mounted = new Map();
let zTop = 0;

function frontOf(node) {
  zTop += 1;
  node.style.setProperty('z-index', String(zTop));
  // Renumber within the band now and then, so the numbers stay small.
  if (zTop > 500) {
    const nodes = [...mounted.values()].map((entry) => entry.node).sort((a, b) => Number(a.style.zIndex) - Number(b.style.zIndex));
    nodes.forEach((item, i) => item.style.setProperty('z-index', String(i + 1)));
    zTop = nodes.length;
  }
}

function titleOf(widget) {
  if (widget.kind === 'bike') return `${t('dw_w_bike')} #${widget.option ?? ''}`;
  if (widget.kind === 'mini') return `${t('dw_w_mini')} · ${widget.option === 'all' ? t('dw_all') : `${t('dw_top')} ${widget.option ?? 10}`}`;
  return t(`dw_w_${widget.kind}`);
}

function place(entry, widget, area) {
  const box = widget.maximised ? { x: 0, y: 0, w: 1, h: 1 } : fitBox(widget.box, area);
  const px = toPixels(box, area);
  const style = entry.node.style;
  style.setProperty('left', `${px.left}px`);
  style.setProperty('top', `${px.top}px`);
  style.setProperty('width', `${px.width}px`);
  style.setProperty('height', `${px.height}px`);
  // Dense content scales with the widget.
  style.setProperty('--dw-scale', String(Math.max(0.8, Math.min(2.4, Math.min(px.width / 320, px.height / 200)))));
}

function dragger(entry, workspace, widget, mode) {
  return (event) => {
    if (event.button !== 0 || event.target.closest('button, input, select, textarea')) return;
    event.preventDefault();
    const area = boardSize(workspace);
    const start = { x: event.clientX, y: event.clientY, ...toPixels(fitBox(widget.box, area), area) };
    const node = entry.node;
    node.setPointerCapture?.(event.pointerId);
    let last = null;
    const move = (moved) => {
      const dx = moved.clientX - start.x;
      const dy = moved.clientY - start.y;
      const px = mode === 'move' ? { left: start.left + dx, top: start.top + dy, width: start.width, height: start.height } : { left: start.left, top: start.top, width: start.width + dx, height: start.height + dy };
      last = toFractions(px, area, { free: moved.altKey || moved.shiftKey });
      const shown = toPixels(last, area);
      node.style.setProperty('left', `${shown.left}px`);
      node.style.setProperty('top', `${shown.top}px`);
      node.style.setProperty('width', `${shown.width}px`);
      node.style.setProperty('height', `${shown.height}px`);
    };
    const up = () => {
      node.removeEventListener('pointermove', move);
      node.removeEventListener('pointerup', up);
      node.removeEventListener('pointercancel', up);
      if (last) changeWidget(workspace, widget.id, { box: last, maximised: false });
    };
    node.addEventListener('pointermove', move);
    node.addEventListener('pointerup', up);
    node.addEventListener('pointercancel', up);
  };
}

function mount(widget, workspace) {
  const body = el('div', { class: 'dw-body' });
  const max = el('button', { class: 'dw-tool', text: '⛶', attrs: { type: 'button', title: t('dw_max'), 'data-dw': 'max' } });
  const close = el('button', { class: 'dw-tool', text: '×', attrs: { type: 'button', title: t('dw_close'), 'data-dw': 'close' } });
  const title = el('span', { class: 'dw-title', text: titleOf(widget) });
  const bar = el('div', { class: 'dw-bar', attrs: { title: t('dw_free') } }, title, widget.kind === 'review' ? el('span', { class: 'dw-beta', text: t('dw_beta') }) : null, el('span', { class: 'dw-tools' }, max, close));
  const corner = el('span', { class: 'dw-resize', attrs: { 'aria-hidden': 'true' } });
  const node = el('div', { class: 'dash-widget', data: { widget: widget.id, kind: widget.kind } }, bar, body, corner);
  const entry = { node, body, title, kind: widget.kind, option: widget.option, workspace, widget, content: null };
  node.addEventListener('pointerdown', () => frontOf(node), true);
  bar.addEventListener('pointerdown', (event) => dragger(entry, workspace, entry.widget, 'move')(event));
  corner.addEventListener('pointerdown', (event) => dragger(entry, workspace, entry.widget, 'resize')(event));
  max.addEventListener('click', () => changeWidget(workspace, widget.id, { maximised: !entry.widget.maximised }));
  close.addEventListener('click', () => removeWidget(workspace, widget.id));
  board(workspace).append(node);
  frontOf(node);
  mounted.set(widget.id, entry);
  try {
    entry.content = createWidget(widget, body, { notes: notes(workspace), stockVersion: () => stockVersion });
  } catch (error) {
    reportProblem('dashboard', `Widget ${widget.kind} : ${describeError(error)}`, { loud: true });
    entry.content = { update() {}, release() {}, show() {}, everySecond: false };
    fill(body, el('p', { class: 'dw-empty', text: describeError(error) }));
  }
  return entry;
}

function unmount(id) {
  const entry = mounted.get(id);
  if (!entry) return;
  entry.content.release();
  entry.node.remove();
  mounted.delete(id);
}

// Brings the boards in line with the arrangement: only the visible page's widgets (and
// the race workspace's while it shows) are in the document; a widget whose kind and
// option did not change keeps its content and is only placed again.
export function sync() {
  const state = current();
  const wanted = new Map();
  const shown = shownWorkspace();
  for (const workspace of ['dash', 'course']) {
    if (workspace !== shown) continue;
    for (const widget of listOf(workspace, state)) wanted.set(widget.id, { widget, workspace });
  }
  for (const [id, entry] of mounted) {
    const want = wanted.get(id);
    if (!want || want.widget.kind !== entry.kind || want.widget.option !== entry.option || want.workspace !== entry.workspace) unmount(id);
  }
  const sizes = {};
  for (const [id, { widget, workspace }] of wanted) {
    const entry = mounted.get(id) ?? mount(widget, workspace);
    entry.widget = widget;
    sizes[workspace] ??= boardSize(workspace);
    place(entry, widget, sizes[workspace]);
  }
  renderTabs();
  if (isOverlayOpen(byId('dwOrderPanel'))) renderOrder();
}

function updateAll() {
  for (const entry of mounted.values()) {
    try {
      entry.content.update();
    } catch (error) {
      reportProblem('dashboard', `Widget ${entry.kind} : ${describeError(error)}`, { loud: true });
    }
  }
}

let stockVersion = 0;

// ---- pages -----------------------------------------------------------------------------------

function renderTabs() {
  const tabs = byId('dashPageTabs');
  if (!tabs) return;
  const state = current();
  const nodes = state.pages.map((page) => {
    const count = state.widgets.dash.filter((widget) => widget.page === page.id).length;
    const name = el('span', { text: page.name });
    const del = el('button', { class: 'dw-tab-x', text: '×', attrs: { type: 'button', title: t('dw_page_del'), 'data-dw': 'page-del' } });
    const tab = el('div', { class: ['dash-tab', page.id === state.activePage && 'on'], data: { page: page.id }, attrs: { title: t('dw_rename') } }, name, state.pages.length > 1 ? del : null);
    tab.addEventListener('click', (event) => {
      if (event.target === del) return;
      if (current().activePage !== page.id) store({ ...current(), activePage: page.id });
    });
    tab.addEventListener('dblclick', () => renamePage(tab, page));
    del.addEventListener('click', async (event) => {
      event.stopPropagation();
      if (count > 0) {
        const sure = await confirmBox({ title: t('dw_page_del_title', { name: page.name }), message: t('dw_page_del_text', { n: count }), confirmLabel: t('dw_delete'), cancelLabel: t('dw_cancel') });
        if (!sure) return;
      }
      const now = current();
      const pages = now.pages.filter((item) => item.id !== page.id);
      if (!pages.length) return;
      store({ pages, activePage: now.activePage === page.id ? pages[0].id : now.activePage, widgets: { ...now.widgets, dash: now.widgets.dash.filter((widget) => widget.page !== page.id) } });
    });
    return tab;
  });
  const add = el('button', { class: 'dash-tab dash-tab-add', text: '＋', attrs: { type: 'button', title: t('dw_page_add'), 'data-dw': 'page-add' } });
  add.addEventListener('click', () => {
    const now = current();
    if (now.pages.length >= MAX_PAGES) return;
    const id = newId('p');
    store({ ...now, pages: [...now.pages, { id, name: t('dw_page_new', { n: now.pages.length + 1 }) }], activePage: id });
  });
  fill(tabs, ...nodes, add);
}

function renamePage(tab, page) {
  const input = el('input', { class: 'dw-rename', attrs: { type: 'text', maxlength: '40' }, value: page.name });
  let done = false;
  const finish = (keep) => {
    if (done) return;
    done = true;
    const name = input.value.trim();
    if (keep && name) store({ ...current(), pages: current().pages.map((item) => (item.id === page.id ? { ...item, name } : item)) });
    else renderTabs();
  };
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') finish(true);
    if (event.key === 'Escape') finish(false);
  });
  input.addEventListener('blur', () => finish(true));
  fill(tab, input);
  input.focus();
  input.select();
}

// ---- the "＋" menu and "≡ Ordre" -------------------------------------------------------------

function pickerEntries() {
  const entries = [];
  for (const { group, items } of CATALOGUE) {
    const list = items.filter((item) => !item.panel || hasHandler(item.panel)).map((item) => ({ id: item.id, label: t(`dw_w_${item.id}`), panel: item.panel ?? null, beta: item.beta }));
    if (group === 'race') {
      const mini = list.find((item) => item.id === 'mini');
      if (mini) list.splice(list.indexOf(mini) + 1, 0, ...['5', '15', 'all'].map((n) => ({ id: 'mini', option: n, label: `${t('dw_w_mini')} · ${n === 'all' ? t('dw_all') : `${t('dw_top')} ${n}`}` })));
      if (mini) mini.option = '10';
    }
    entries.push({ group, list });
  }
  entries.push({ group: 'bikes', list: bikeNumbers().map((bike) => ({ id: 'bike', option: bike.number, label: `${t('dw_w_bike')} #${bike.number} ${bike.team}` })) });
  return entries;
}

function renderPicker() {
  const menu = byId('dwPickerMenu');
  if (!menu) return;
  const search = el('input', { class: 'modal-field dw-search', attrs: { type: 'search', placeholder: t('dw_search'), 'aria-label': t('dw_search') } });
  const list = el('div', { class: 'dw-picker-list' });
  const draw = () => {
    const wanted = search.value.trim().toLowerCase();
    const groups = pickerEntries().map(({ group, list: items }) => {
      const shown = items.filter((item) => !wanted || item.label.toLowerCase().includes(wanted));
      if (!shown.length) return null;
      return el('div', { class: 'dw-group' }, el('div', { class: 'mm-head', text: t(`dw_g_${group}`) }), shown.map((item) => {
        const button = el('button', { class: 'mm-item', text: item.beta ? `${item.label} · ${t('dw_beta')}` : item.label, attrs: { type: 'button' }, data: { kind: item.id, option: item.option ?? null } });
        button.addEventListener('click', () => {
          closeOverlay(menu);
          if (item.panel) callHandler(item.panel);
          else addWidget(item.id, item.option ?? null);
        });
        return button;
      }));
    });
    fill(list, ...groups);
  };
  search.addEventListener('input', draw);
  draw();
  fill(menu, search, list);
  return search;
}

function toggleDwPicker(context) {
  const menu = byId('dwPickerMenu');
  if (!menu) return;
  if (isOverlayOpen(menu)) {
    closeOverlay(menu);
    return;
  }
  const search = renderPicker();
  openOverlay(menu, { anchor: context?.element ?? null });
  search?.focus();
}

function renderOrder() {
  const panel = byId('dwOrderPanel');
  if (!panel) return;
  const workspace = targetWorkspace();
  const widgets = listOf(workspace);
  const move = (id, step) => {
    const state = current();
    const all = [...state.widgets[workspace]];
    const visible = listOf(workspace, state).map((widget) => widget.id);
    const at = visible.indexOf(id);
    const other = visible[at + step];
    if (!other) return;
    const i = all.findIndex((widget) => widget.id === id);
    const j = all.findIndex((widget) => widget.id === other);
    [all[i], all[j]] = [all[j], all[i]];
    store(withWidgets(workspace, () => all, state));
  };
  fill(panel, el('div', { class: 'mm-head', text: t('dw_order_title') }),
    widgets.length ? el('ol', { class: 'dw-order' }, widgets.map((widget, i) => {
      const up = el('button', { class: 'st-mini', text: '↑', attrs: { type: 'button', title: t('dw_up'), 'data-dw': 'up' }, disabled: i === 0 });
      const down = el('button', { class: 'st-mini', text: '↓', attrs: { type: 'button', title: t('dw_down'), 'data-dw': 'down' }, disabled: i === widgets.length - 1 });
      up.addEventListener('click', () => move(widget.id, -1));
      down.addEventListener('click', () => move(widget.id, 1));
      return el('li', { data: { widget: widget.id } }, el('span', { text: titleOf(widget) }), up, down);
    })) : el('p', { class: 'dw-empty', text: t('dw_order_empty') }));
}

function toggleDwOrder(context) {
  const panel = byId('dwOrderPanel');
  if (!panel) return;
  renderOrder();
  toggleOverlay(panel, { anchor: context?.element ?? null });
}

// ---- start -----------------------------------------------------------------------------------

registerHandlers({ toggleDwPicker, toggleDwOrder, arrangeDashWidgets, resetDashLayout });
if (isMainWindow()) onBeforeClose(() => notesSave.flush());
notesSetting.subscribe(() => {
  notesDraft = null;
  updateAll();
});
arrangement.subscribe(() => sync());
onRaceChange(() => updateAll());
selection.subscribe(() => updateAll());
stintTargets.subscribe(() => updateAll());
onStockChange(() => {
  stockVersion += 1;
  updateAll();
});
onLanguage(() => {
  for (const entry of mounted.values()) setText(entry.title, titleOf(entry.widget));
  renderTabs();
});
// The body class says which workspace shows: follow it.
new MutationObserver(() => {
  sync();
  for (const entry of mounted.values()) entry.content.show();
}).observe(document.body, { attributes: true, attributeFilter: ['class'] });
window.addEventListener('resize', () => sync());
setInterval(() => {
  for (const entry of mounted.values()) if (entry.content.everySecond) entry.content.update();
}, 1000);
onReady(() => sync());
