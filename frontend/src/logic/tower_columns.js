// The tower's columns and the user's layout of them (order, visibility, width). A
// stored layout is read leniently: columns it does not know are dropped and columns it
// lacks come back at their standard place with their standard visibility, so a layout
// saved by another edition still gives a whole table.

// id: the layout's name of the column; standard: shown in the standard set ("Colonnes
// standard"); col: the cell's data-col, which the stylesheet sizes by.
export const TOWER_COLUMNS = Object.freeze([
  { id: 'pos', standard: true },
  { id: 'cat', standard: true },
  { id: 'catPos', standard: true },
  { id: 'brand', standard: true },
  { id: 'pin', standard: true },
  { id: 'num', standard: true },
  { id: 'team', standard: true, col: 'col-team' },
  { id: 'driver', standard: true, col: 'col-driver' },
  { id: 'last', standard: true },
  { id: 'best', standard: true, col: 'col-best' },
  { id: 'gap', standard: true },
  { id: 'gapPrev', standard: true },
  { id: 'laps', standard: true },
  { id: 'stint', standard: true, col: 'col-run' },
  { id: 'stintLaps', standard: true, col: 'col-stint' },
  { id: 'status', standard: true },
  { id: 's1', standard: true },
  { id: 's2', standard: true },
  { id: 's3', standard: true },
  { id: 's4', standard: true },
  { id: 'median', standard: true },
  { id: 'average', standard: true },
  { id: 'stops', standard: false },
  { id: 'sigma', standard: false },
  { id: 'topSpeed', standard: false },
  { id: 'speed', standard: false },
  { id: 'pitInLap', standard: false },
  { id: 'pitOutLap', standard: false },
].map((column) => Object.freeze({ col: `col-${column.id.toLowerCase()}`, ...column })));

const BY_ID = new Map(TOWER_COLUMNS.map((column, index) => [column.id, { column, index }]));
export const MIN_COLUMN_WIDTH = 24;
export const MAX_COLUMN_WIDTH = 480;

export function columnById(id) {
  return BY_ID.get(id)?.column ?? null;
}

// [{id, visible, width}], width null for the natural width.
export function standardLayout() {
  return TOWER_COLUMNS.map((column) => ({ id: column.id, visible: column.standard, width: null }));
}

function readWidth(value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return null;
  return Math.round(Math.min(MAX_COLUMN_WIDTH, Math.max(MIN_COLUMN_WIDTH, value)));
}

// Any value to a whole layout; undefined only when it is not a list at all.
export function normaliseLayout(value) {
  if (!Array.isArray(value)) return undefined;
  const seen = new Set();
  const kept = [];
  for (const item of value) {
    const id = typeof item?.id === 'string' ? item.id : null;
    if (!id || !BY_ID.has(id) || seen.has(id)) continue;
    seen.add(id);
    const { column } = BY_ID.get(id);
    kept.push({ id, visible: typeof item.visible === 'boolean' ? item.visible : column.standard, width: readWidth(item.width) });
  }
  // A missing column goes back after the nearest column that stands before it in the standard order.
  for (const column of TOWER_COLUMNS) {
    if (seen.has(column.id)) continue;
    const { index } = BY_ID.get(column.id);
    let at = 0;
    for (let k = kept.length - 1; k >= 0; k -= 1) {
      if (BY_ID.get(kept[k].id).index < index) {
        at = k + 1;
        break;
      }
    }
    kept.splice(at, 0, { id: column.id, visible: column.standard, width: null });
    seen.add(column.id);
  }
  return kept;
}

// The columns the table shows: visible ones in the layout's order; "S4" only when the
// session has a fourth sector.
export function shownColumns(layout, { hasSector4 = true } = {}) {
  return layout.filter((item) => item.visible && (item.id !== 's4' || hasSector4));
}

export function moveColumn(layout, id, beforeId) {
  const moving = layout.find((item) => item.id === id);
  if (!moving || id === beforeId) return layout;
  const rest = layout.filter((item) => item.id !== id);
  const at = beforeId === null ? rest.length : rest.findIndex((item) => item.id === beforeId);
  if (at < 0) return layout;
  return [...rest.slice(0, at), moving, ...rest.slice(at)];
}

export function setColumnVisible(layout, id, visible) {
  return layout.map((item) => (item.id === id ? { ...item, visible } : item));
}

export function setColumnWidth(layout, id, width) {
  return layout.map((item) => (item.id === id ? { ...item, width: readWidth(width) } : item));
}
