// Where the floating panels sit: one record per panel and per workspace (the race and
// the dashboard workspaces keep their own), kept between runs; what the window shows of
// a record is always inside the window, whatever size the window had when it was saved.

// id, default width and height (null: as the content needs), minimum size, the window
// size a detached panel opens at.
export const PANELS = Object.freeze([
  Object.freeze({ id: 'intFloat', width: 210, height: null, minWidth: 170, minHeight: 180, window: [230, 260] }),
  Object.freeze({ id: 'mapFloat', width: 400, height: null, minWidth: 260, minHeight: 200, window: [420, 330] }),
  Object.freeze({ id: 'paceFloat', width: 290, height: null, minWidth: 230, minHeight: 230, window: [300, 290] }),
  Object.freeze({ id: 'fuelFloat', width: 270, height: null, minWidth: 220, minHeight: 160, window: [290, 260] }),
  Object.freeze({ id: 'journalFloat', width: 380, height: 420, minWidth: 280, minHeight: 200, window: [380, 420] }),
]);
export const PANEL_IDS = Object.freeze(PANELS.map((panel) => panel.id));
// The workspaces the panels show in; elsewhere they are hidden, not closed.
export const PANEL_SPACES = Object.freeze(['course', 'dash']);

export function panelById(id) {
  return PANELS.find((panel) => panel.id === id) ?? null;
}

const finite = (value) => typeof value === 'number' && Number.isFinite(value);

// A stored record as it may be used, or null: a position and a size in CSS pixels
// (a size may be missing: the panel's own), and whether it is open.
function readRecord(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  if (!finite(value.x) || !finite(value.y)) return null;
  const record = { x: Math.round(value.x), y: Math.round(value.y), open: value.open === true };
  if (finite(value.w) && value.w > 0) record.w = Math.round(value.w);
  if (finite(value.h) && value.h > 0) record.h = Math.round(value.h);
  return Object.freeze(record);
}

// The validator of the stored layout: {course: {intFloat: record, …}, dash: {…}}; only
// the known workspaces and panels are kept, each read on its own (a damaged record is
// dropped, the others stay). Gives a value without prototypes.
export function readLayout(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const layout = Object.create(null);
  for (const space of PANEL_SPACES) {
    const stored = value[space];
    if (!stored || typeof stored !== 'object') continue;
    const records = Object.create(null);
    for (const id of PANEL_IDS) {
      const record = Object.hasOwn(stored, id) ? readRecord(stored[id]) : null;
      if (record) records[id] = record;
    }
    layout[space] = Object.freeze(records);
  }
  return Object.freeze(layout);
}

export function recordOf(layout, space, id) {
  return layout?.[space]?.[id] ?? null;
}

// The layout with one record replaced (fields merged into what the record held).
export function withRecord(layout, space, id, fields) {
  if (!PANEL_SPACES.includes(space) || !PANEL_IDS.includes(id)) return layout;
  const before = recordOf(layout, space, id) ?? {};
  const record = readRecord({ ...before, ...fields });
  if (!record) return layout;
  const next = { ...(layout ?? {}) };
  next[space] = { ...(next[space] ?? {}), [id]: record };
  return readLayout(next);
}

// A panel's rectangle brought inside the window: no smaller than its minimum, no larger
// than the window, and wholly within it below `top` (the top bar), so its title bar can
// always be reached. viewport: {width, height}.
export function clampRect(rect, viewport, { minWidth = 0, minHeight = 0, top = 0 } = {}) {
  const width = Math.max(0, viewport.width);
  const height = Math.max(0, viewport.height - top);
  const w = Math.max(Math.min(minWidth, width), Math.min(rect.w, width));
  const h = Math.max(Math.min(minHeight, height), Math.min(rect.h, height));
  const x = Math.min(Math.max(0, rect.x), Math.max(0, width - w));
  const y = Math.min(Math.max(top, rect.y), Math.max(top, top + height - h));
  return { x: Math.round(x), y: Math.round(y), w: Math.round(w), h: Math.round(h) };
}

// The stacking order of the open panels, the last on top: raising one moves it to the
// end, so the z-indices stay within base … base + panels − 1 however often it happens.
export function raised(order, id) {
  return [...order.filter((other) => other !== id), id];
}

export function zIndexOf(order, id, base) {
  const index = order.indexOf(id);
  return base + Math.max(0, index);
}
