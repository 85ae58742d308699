// The free dashboard's arrangement, without the DOM. A widget's box is kept as fractions
// of its board (the area below the toolbar and any banner), so a window resized and
// resized back shows every box exactly where it was: pixels are worked out at each
// drawing and never written back. Dragging snaps to a grid of GRID_PX pixels.

export const GRID_PX = 10;
export const MIN_W_PX = 180;
export const MIN_H_PX = 100;
export const GAP_PX = 6;
export const MAX_WIDGETS = 60;
export const MAX_PAGES = 12;
export const WORKSPACES = Object.freeze(['dash', 'course']);
// The race workspace holds few widgets: it is the tower's and the analysis' screen.
export const MAX_COURSE_WIDGETS = 2;

const unit = (value) => Number.isFinite(value) && value >= 0 && value <= 1;
const round = (value) => Math.round(value * 1e6) / 1e6;

// {x, y, w, h} fractions to whole pixels of a board {width, height}.
export function toPixels(box, board) {
  return { left: Math.round(box.x * board.width), top: Math.round(box.y * board.height), width: Math.round(box.w * board.width), height: Math.round(box.h * board.height) };
}

export function snap(px, grid = GRID_PX) {
  return Math.round(px / grid) * grid;
}

// Pixels (as dragged or resized) back to fractions, kept inside the board and no smaller
// than the minimum size; free (Alt) skips the grid.
export function toFractions({ left, top, width, height }, board, { free = false } = {}) {
  const grid = (value) => (free ? value : snap(value));
  const w = Math.min(board.width, Math.max(Math.min(MIN_W_PX, board.width), grid(width)));
  const h = Math.min(board.height, Math.max(Math.min(MIN_H_PX, board.height), grid(height)));
  const x = Math.min(board.width - w, Math.max(0, grid(left)));
  const y = Math.min(board.height - h, Math.max(0, grid(top)));
  return { x: round(x / board.width), y: round(y / board.height), w: round(w / board.width), h: round(h / board.height) };
}

// A box kept inside the board at this size: a box from another screen keeps its place
// and proportions, only grown to the minimum size and pushed back inside.
export function fitBox(box, board) {
  const minW = Math.min(1, MIN_W_PX / board.width);
  const minH = Math.min(1, MIN_H_PX / board.height);
  const w = Math.min(1, Math.max(minW, box.w));
  const h = Math.min(1, Math.max(minH, box.h));
  return { x: round(Math.min(1 - w, Math.max(0, box.x))), y: round(Math.min(1 - h, Math.max(0, box.y))), w: round(w), h: round(h) };
}

// A grid of the widgets in the order given: as many columns as make the cells closest
// to square, the cells filling the board.
export function arrangeBoxes(count, board) {
  if (count <= 0) return [];
  let best = null;
  for (let columns = 1; columns <= count; columns += 1) {
    const rows = Math.ceil(count / columns);
    const cellW = board.width / columns;
    const cellH = board.height / rows;
    const score = Math.abs(Math.log((cellW / cellH) / 1.4));
    if (cellW >= Math.min(MIN_W_PX, board.width) && cellH >= Math.min(MIN_H_PX, board.height) && (!best || score < best.score)) best = { columns, rows, score };
  }
  best ??= { columns: Math.ceil(Math.sqrt(count)), rows: Math.ceil(count / Math.ceil(Math.sqrt(count))) };
  return Array.from({ length: count }, (_, i) => {
    const column = i % best.columns;
    const row = Math.floor(i / best.columns);
    return boxWithGap({ x: column / best.columns, y: row / best.rows, w: 1 / best.columns, h: 1 / best.rows }, board);
  });
}

function boxWithGap(box, board) {
  const gx = GAP_PX / 2 / board.width;
  const gy = GAP_PX / 2 / board.height;
  return { x: round(box.x + gx), y: round(box.y + gy), w: round(box.w - 2 * gx), h: round(box.h - 2 * gy) };
}

// ---- the stored arrangement --------------------------------------------------------------------

const KIND = /^[a-z][a-z0-9_]{0,31}$/;
const ID = /^[A-Za-z0-9_-]{1,40}$/;

export function defaultArrangement() {
  return { pages: [{ id: 'p1', name: 'Départ' }], activePage: 'p1', widgets: { dash: [], course: [] } };
}

function readWidget(raw, pages, workspace) {
  if (!raw || typeof raw !== 'object' || !ID.test(raw.id ?? '') || !KIND.test(raw.kind ?? '')) return null;
  const box = raw.box ?? {};
  if (![box.x, box.y, box.w, box.h].every(unit) || box.w <= 0 || box.h <= 0) return null;
  const page = workspace === 'dash' ? (pages.has(raw.page) ? raw.page : null) : null;
  if (workspace === 'dash' && !page) return null;
  const option = typeof raw.option === 'string' && raw.option.length <= 20 ? raw.option : null;
  return { id: raw.id, kind: raw.kind, option, page, box: { x: box.x, y: box.y, w: box.w, h: box.h }, maximised: raw.maximised === true };
}

// The settings registry's validator: any stored or imported value to a whole
// arrangement, or undefined when it is not one at all.
export function readArrangement(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const pages = (Array.isArray(value.pages) ? value.pages : [])
    .filter((page) => page && ID.test(page.id ?? '') && typeof page.name === 'string')
    .slice(0, MAX_PAGES)
    .map((page) => ({ id: page.id, name: page.name.slice(0, 40) }));
  if (!pages.length) pages.push(...defaultArrangement().pages);
  const ids = new Set(pages.map((page) => page.id));
  const widgets = {};
  for (const workspace of WORKSPACES) {
    const list = Array.isArray(value.widgets?.[workspace]) ? value.widgets[workspace] : [];
    const seen = new Set();
    widgets[workspace] = list.map((raw) => readWidget(raw, ids, workspace)).filter((widget) => {
      if (!widget || seen.has(widget.id)) return false;
      seen.add(widget.id);
      return true;
    }).slice(0, workspace === 'course' ? MAX_COURSE_WIDGETS : MAX_WIDGETS);
  }
  return { pages, activePage: ids.has(value.activePage) ? value.activePage : pages[0].id, widgets };
}

// ---- the role presets ------------------------------------------------------------------------

// What each preset lays out: the tower's columns shown beyond the standard ones (or only
// those listed, for the streamlined pit board), the tabs put first, the workspace it
// opens on, the dashboard's widgets (the first takes two thirds of the width) and the race
// workspace's panel and widgets.
export const PRESETS = Object.freeze([
  { id: 'manager', name: '🎯 Chef d\u2019équipe', columns: { add: ['stint', 'stops', 'sigma', 'median'] }, tabs: ['stratoverview', 'simulation', 'pitstops', 'fuel'], space: 'course',
    dash: ['standings', 'advisor', 'stintplan', 'nextstop', 'projection'], panel: 'map', course: ['nextstop'] },
  { id: 'expert', name: '⏱ Chrono / Expert', columns: { all: true }, tabs: ['pace', 'bestsectors', 'bestspeed', 'regularity'], space: 'course',
    dash: ['standings', 'laptimes', 'laphistory', 'summary'], panel: 'pace', course: ['summary'] },
  { id: 'pitboard', name: '🪧 Panneauteur', columns: { only: ['pos', 'num', 'team', 'last', 'gap', 'laps', 'stintLaps', 'status'] }, tabs: [], space: 'dash',
    dash: ['mini', 'clock', 'summary'], panel: 'map', course: ['clock', 'summary'] },
  { id: 'mechanic', name: '🔧 Mécano', columns: { add: ['stops', 'pitInLap', 'pitOutLap'] }, tabs: ['pitstops', 'stratoverview', 'fuel'], space: 'stock',
    dash: ['standings', 'pitanalysis', 'nextstop', 'review'], panel: 'pace', course: ['pitanalysis'] },
].map((preset) => Object.freeze(preset)));

// The dashboard of a preset on a board: the main widget on the left two thirds, the
// others one above the other in the right third, every box at least the minimum size
// (the right third takes two columns when one would make them too short).
export function presetDashBoxes(count, board) {
  if (count <= 0) return [];
  const split = count === 1 ? 1 : 2 / 3;
  const boxes = [boxWithGap({ x: 0, y: 0, w: split, h: 1 }, board)];
  const rest = count - 1;
  if (!rest) return boxes;
  const minH = MIN_H_PX + GAP_PX;
  const columns = board.height / rest >= minH || (board.width * (1 - split)) / 2 < MIN_W_PX + GAP_PX ? 1 : 2;
  const rows = Math.ceil(rest / columns);
  for (let i = 0; i < rest; i += 1) {
    const column = i % columns;
    const row = Math.floor(i / columns);
    boxes.push(boxWithGap({ x: split + (column * (1 - split)) / columns, y: row / rows, w: (1 - split) / columns, h: 1 / rows }, board));
  }
  return boxes;
}

// The race workspace's widgets of a preset: at most two, side by side in the bottom-right
// corner, each a fixed size in pixels (a third of the board at most).
export function presetCourseBoxes(count, board) {
  const shown = Math.min(count, MAX_COURSE_WIDGETS);
  const width = Math.max(MIN_W_PX, Math.min(320, board.width / 3 / Math.max(1, shown)));
  const height = Math.max(MIN_H_PX, Math.min(220, board.height / 3));
  return Array.from({ length: shown }, (_, i) => fitBox({
    x: (board.width - GAP_PX - (shown - i) * (width + GAP_PX)) / board.width,
    y: (board.height - GAP_PX - height) / board.height,
    w: width / board.width,
    h: height / board.height,
  }, board));
}

// Whether two boxes overlap, on a board (in pixels, so a shared edge is no overlap).
export function overlaps(a, b, board) {
  const p = toPixels(a, board);
  const q = toPixels(b, board);
  return p.left < q.left + q.width && q.left < p.left + p.width && p.top < q.top + q.height && q.top < p.top + p.height;
}
