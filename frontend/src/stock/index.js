// The stock workspace: the inventory with its movements and history, the garage's three
// bays with their mounted parts, kilometres and wear, the maintenance intervals, the
// import and export, the mechanic's sheet, and the badge on the workspace's button.
// The document lives in "stock.json" through load_stock and save_stock, or, in a plain
// browser, in the page's storage. Nothing is edited or saved before the load answered;
// a load that failed leaves the file alone until the user starts empty or imports.
import { commands, isNativeAvailable } from '../core/bridge.js';
import { onBeforeClose } from '../core/close_flush.js';
import { confirmBox } from '../core/confirm.js';
import { byId, el, fill, setText } from '../core/dom.js';
import { currentLanguage, onLanguage, t } from '../core/i18n.js';
import { closeOverlay, openOverlay } from '../core/overlay.js';
import { printPage, printPages } from '../core/print.js';
import { describeError, reportProblem } from '../core/problems.js';
import { raceState } from '../core/race_state.js';
import { defineSetting, validators } from '../core/settings.js';
import { showToast } from '../core/toast.js';
import { isMainWindow } from '../core/window_kind.js';
import { parseJsonText } from '../logic/json_document.js';
import {
  CATEGORIES, MAX_MOVEMENTS, SLOTS, addKilometres, applySuggestion, emptyStock, historyOfBay, isMounted, isShort, mountPart, movementsOf,
  moveStock, partsToReview, readStock, removeItem, saveItem, setMaintenanceInterval, shortCount, suggestedKilometres,
  unmountPart, wearOf,
} from '../logic/stock.js';
import { createStockSaver } from '../logic/stock_saver.js';
import { mergeSharedMovements } from '../logic/team.js';
import { saveTextFile } from '../files/export.js';
import { pickJsonValue } from '../files/sources.js';
import { fileStamp } from '../logic/session_files.js';
import './texts.js';

// Outside the program the stock stays in the page's storage.
const storedStock = defineSetting('stockDocument', { default: '', validate: validators.text(8_000_000), kind: 'state' });

const listeners = new Set();
let stock = null;
let view = { tab: 'inventory', bike: '', maintenance: false, note: '' };
let loadError = null;

const saver = createStockSaver({
  save: async (text) => {
    if (!isNativeAvailable()) {
      if (!storedStock.set(text)) throw new Error(t('st_save_failed', { error: 'stockage local' }));
      return;
    }
    await commands.saveStock(text);
  },
  onChange: () => renderStatus(),
});

// The stock as it stands (null until loaded), and a listener for its changes: the
// dashboard's "À réviser" widget reads it.
export function currentStock() {
  return stock;
}

export function onStockChange(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export { partsToReview };

// ---- team sharing -----------------------------------------------------------------------------
// Team mode plugs in here: station() names this workstation in the movements made here
// ('' outside team mode), and the movements of the team's other stations come in
// through receiveSharedMovements. They are applied to this stock (never replacing it)
// and saved like any edit; those that arrive before the load answered wait for it.
let movementStation = () => '';
// By id: a station that reconnects while the load has not answered hands the same
// movements again.
let incoming = new Map();
const toldUnknown = new Set();

export function setMovementStation(station) {
  movementStation = station;
}

export function receiveSharedMovements(movements) {
  for (const movement of movements) if (incoming.size < MAX_MOVEMENTS || incoming.has(movement.id)) incoming.set(movement.id, movement);
  applyIncoming();
}

function applyIncoming() {
  if (!stock || !saver.canEdit() || !isMainWindow() || !incoming.size) return;
  const merged = mergeSharedMovements(stock, [...incoming.values()]);
  incoming = new Map();
  commit(merged.stock);
  const fresh = merged.unknown.filter((movement) => !toldUnknown.has(movement.id));
  for (const movement of fresh) toldUnknown.add(movement.id);
  if (fresh.length) showToast({ title: t('st_team_unknown_title'), message: t('st_team_unknown', { n: fresh.length }), kind: 'info' });
}

function changed() {
  updateBadge();
  render();
  for (const listener of listeners) listener(stock);
}

// Every edit goes through here: refused until the load answered, then saved.
function commit(next) {
  if (!saver.canEdit() || !isMainWindow() || next === stock) return false;
  stock = next;
  saver.request(JSON.stringify(stock));
  changed();
  return true;
}

async function loadStockText() {
  if (!isNativeAvailable()) return storedStock.get() || null;
  return commands.loadStock();
}

export async function loadStock() {
  try {
    const text = await loadStockText();
    if (text === null || text.trim() === '') {
      stock = emptyStock();
    } else {
      const parsed = parseJsonText(text);
      const read = parsed.error ? { error: parsed.error } : readStock(parsed.value);
      if (read.error) throw new Error(read.error);
      stock = read.stock;
      if (read.dropped) reportProblem('stock', t('st_dropped', { n: read.dropped }));
    }
    loadError = null;
    saver.ready();
  } catch (error) {
    loadError = describeError(error);
    stock = null;
    reportProblem('stock', t('st_load_failed', { error: loadError }));
    saver.failed(loadError);
  }
  changed();
  applyIncoming();
}

// ---- after a failed load: the user chooses ---------------------------------------------------

async function startEmpty() {
  const sure = await confirmBox({ title: t('st_empty_confirm_title'), message: t('st_empty_confirm'), confirmLabel: t('st_start_empty'), cancelLabel: t('st_cancel') });
  if (!sure) return;
  loadError = null;
  stock = emptyStock();
  saver.ready();
  saver.request(JSON.stringify(stock));
  changed();
  applyIncoming();
}

export async function importStock(picked = null) {
  const chosen = picked ?? await pickJsonValue();
  if (chosen.cancelled) return false;
  const read = chosen.error ? chosen : readStock(chosen.value);
  if (read.error) {
    showToast({ title: t('st_import_failed'), message: read.error, kind: 'error' });
    return false;
  }
  // An import after a failed load is the user's explicit choice of what to keep.
  if (!saver.canEdit()) {
    loadError = null;
    saver.ready();
  }
  if (!commit(read.stock)) return false;
  applyIncoming();
  showToast({ title: t('st_imported'), message: read.dropped ? t('st_dropped', { n: read.dropped }) : '', kind: 'success' });
  return true;
}

function exportStock() {
  if (!stock) return;
  saveTextFile(JSON.stringify(stock, null, 1), `qiro-vantor-stock-${fileStamp(new Date()).slice(0, 10)}.json`);
}

// ---- the badge ------------------------------------------------------------------------------

function updateBadge() {
  const badge = byId('stockLowBadge');
  if (!badge) return;
  const count = stock ? shortCount(stock) : 0;
  badge.hidden = count === 0;
  setText(badge, count ? String(count) : '');
}

// ---- rendering -------------------------------------------------------------------------------

const button = (label, action, props = {}) => {
  const node = el('button', { class: props.class ?? 'tbtn', text: label, attrs: { type: 'button', title: props.title ?? null, ...(props.attrs ?? {}) }, disabled: props.disabled ?? false });
  node.addEventListener('click', (event) => {
    event.stopPropagation();
    Promise.resolve(action(event)).catch((error) => reportProblem('stock', describeError(error)));
  });
  return node;
};

const iconOf = (category) => CATEGORIES.find((entry) => entry.id === category)?.icon ?? '•';
const itemOf = (id) => stock.items.find((item) => item.id === id);
const bikeLabel = (bay, index) => (bay.number ? `#${bay.number}` : `${t('st_bike')} ${index + 1}`);
const bikeKey = (bay, index) => bay.number || String(index + 1);

function currentEvent() {
  if (raceState.session() === 0) return '';
  const race = raceState.snapshot().race ?? {};
  return [race.name, race.session].filter((part) => typeof part === 'string' && part).join(' — ');
}

function field(labelKey, input) {
  return el('label', { class: 'st-field' }, el('span', { text: t(labelKey) }), input);
}

function numberInput(value, onCommit, { step = '1', min = '0', cls = 'st-num' } = {}) {
  const input = el('input', { class: cls, attrs: { type: 'number', step, min }, value: value === null || value === undefined ? '' : String(value) });
  input.addEventListener('change', () => onCommit(input.value, input));
  return input;
}

function renderStatus() {
  const line = byId('stockStatus');
  if (!line) return;
  const status = saver.status();
  line.classList.toggle('st-error', Boolean(status.error) && status.phase === 'ready');
  if (status.phase === 'ready' && status.error) setText(line, t('st_save_failed', { error: status.error }));
  else if (status.phase === 'ready' && status.saving) setText(line, t('st_saving'));
  else setText(line, '');
}

function toolbar() {
  const bays = stock.garage.bays;
  const myBike = el('select', { class: 'st-select' }, bays.map((bay, i) => el('option', { value: String(i), text: bikeLabel(bay, i), selected: i === stock.garage.myBike })));
  myBike.addEventListener('change', () => commit({ ...stock, garage: { ...stock.garage, myBike: Number(myBike.value) } }));
  const perLap = numberInput(stock.garage.kmPerLap, (typed, input) => {
    const value = Number(typed);
    if (typed.trim() === '' || !(value > 0 && value <= 100)) {
      input.value = stock.garage.kmPerLap ?? '';
      if (typed.trim() !== '') return;
      commit({ ...stock, garage: { ...stock.garage, kmPerLap: null } });
      return;
    }
    commit({ ...stock, garage: { ...stock.garage, kmPerLap: Math.round(value * 1000) / 1000 } });
  }, { step: '0.001' });
  return el('div', { class: 'dash-toolbar st-toolbar' },
    el('b', { class: 'st-title', text: t('st_title') }),
    field('st_my_bike', myBike), field('st_km_lap', perLap),
    button(t('st_maint'), () => {
      view = { ...view, maintenance: !view.maintenance };
      render();
    }, { class: view.maintenance ? 'tbtn on' : 'tbtn', attrs: { 'data-st': 'maintenance' } }),
    button(t('st_add'), () => openItemDialog(null), { attrs: { 'data-st': 'add' } }),
    button(t('st_import'), () => importStock(), { attrs: { 'data-st': 'import' } }),
    button(t('st_export'), exportStock, { attrs: { 'data-st': 'export' } }),
    button(t('st_print'), printSheet, { attrs: { 'data-st': 'print' } }),
    el('span', { class: 'st-status', attrs: { id: 'stockStatus', role: 'status' } }));
}

function maintenancePanel() {
  if (!view.maintenance) return null;
  return el('div', { class: 'st-maint' }, CATEGORIES.map((category) => field(`st_cat_${category.id}`,
    el('span', { class: 'st-maint-row' }, `${category.icon} `, numberInput(stock.intervals[category.id] ?? null, (typed) => commit(setMaintenanceInterval(stock, category.id, typed)), { cls: 'st-num st-interval' }), ` ${t('st_interval')}`))));
}

function reviewBar() {
  const due = partsToReview(stock);
  if (!due.length) return null;
  return el('div', { class: 'st-review', attrs: { id: 'stockReview' } },
    el('b', { text: `⚠ ${t('st_review')}` }),
    due.map((part) => el('span', { class: 'st-chip', text: `${part.bike} · ${part.label} · ${Math.round(part.km)} / ${part.interval} km` })));
}

function inventoryList() {
  if (!stock.items.length) return el('p', { class: 'view-note', text: t('st_empty') });
  const bays = stock.garage.bays;
  const bike = el('select', { class: 'st-select', attrs: { 'data-st': 'out-bike' } }, bays.map((bay, i) => el('option', { value: bikeKey(bay, i), text: bikeLabel(bay, i), selected: (view.outBike ?? bikeKey(bays[stock.garage.myBike], stock.garage.myBike)) === bikeKey(bay, i) })));
  bike.addEventListener('change', () => {
    view = { ...view, outBike: bike.value };
  });
  const note = el('input', { class: 'st-note', attrs: { type: 'text', maxlength: '300', placeholder: t('st_note'), 'data-st': 'note' }, value: view.note });
  note.addEventListener('input', () => {
    view = { ...view, note: note.value };
  });
  const rows = stock.items.map((item) => {
    const row = el('tr', { class: [isShort(item) && 'st-short', isMounted(stock, item.id) && 'st-mounted'], data: { item: item.id }, attrs: { draggable: 'true' } },
      el('td', { text: iconOf(item.category) }), el('td', { class: 'st-ref', text: item.reference }), el('td', { text: item.designation }),
      el('td', { text: item.location }), el('td', { class: 'num st-qty', text: String(item.quantity) }),
      el('td', { class: 'num', text: item.threshold === null ? '—' : String(item.threshold) }),
      el('td', { class: 'st-actions' },
        button('＋', () => commit(moveStock(stock, item.id, 'in', { event: currentEvent(), station: movementStation() })), { class: 'st-mini', attrs: { 'data-st': 'plus', title: t('st_in') } }),
        button('−', () => {
          const next = moveStock(stock, item.id, 'out', { bike: bike.value, event: currentEvent(), note: view.note.trim(), station: movementStation() });
          if (commit(next)) view = { ...view, note: '' };
        }, { class: 'st-mini', attrs: { 'data-st': 'minus', title: t('st_out') }, disabled: item.quantity === 0 }),
        button('✎', () => openItemDialog(item), { class: 'st-mini', attrs: { title: t('st_edit') } }),
        button('✕', () => commit(removeItem(stock, item.id)), { class: 'st-mini', attrs: { title: t('st_remove') } })));
    row.addEventListener('dragstart', (event) => {
      event.dataTransfer.setData('text/x-qv-part', item.id);
      event.dataTransfer.effectAllowed = 'move';
    });
    return row;
  });
  return el('div', {},
    el('div', { class: 'st-out' }, field('st_bike', bike), note),
    el('table', { class: 'vt st-inv' },
      el('thead', {}, el('tr', {}, ['', t('st_ref'), t('st_designation'), t('st_location'), t('st_qty'), t('st_threshold'), ''].map((label) => el('th', { text: label })))),
      el('tbody', {}, rows)));
}

function historyList() {
  const bays = stock.garage.bays;
  const filter = el('select', { class: 'st-select', attrs: { 'data-st': 'history-bike' } },
    el('option', { value: '', text: t('st_all_bikes') }),
    bays.map((bay, i) => el('option', { value: bikeKey(bay, i), text: bikeLabel(bay, i), selected: view.bike === bikeKey(bay, i) })));
  filter.addEventListener('change', () => {
    view = { ...view, bike: filter.value };
    render();
  });
  const dateOf = (at) => new Date(at).toLocaleString(currentLanguage() === 'en' ? 'en-GB' : 'fr-FR');
  const moves = movementsOf(stock, view.bike).map((move) => ({ at: move.at, cells: [move.kind === 'in' ? `＋ ${t('st_in')}` : `− ${t('st_out')}`, `${move.quantity} × ${[itemOf(move.itemId)?.designation, itemOf(move.itemId)?.reference].filter(Boolean).join(' · ')}`, move.bike ? `#${move.bike}` : '', [move.event, move.note, move.station && `📡 ${move.station}`].filter(Boolean).join(' — ')] }));
  const bayIndex = view.bike ? bays.findIndex((bay, i) => bikeKey(bay, i) === view.bike) : null;
  const garage = historyOfBay(stock, bayIndex === -1 ? null : bayIndex).map((entry) => ({ at: entry.at, cells: [t(`st_hist_${entry.kind}`), entry.label || `${entry.km} km`, `#${entry.bike}`, entry.kind === 'km' ? `+${entry.km} km` : `${Math.round(entry.km)} km`] }));
  const rows = [...moves, ...garage].sort((a, b) => b.at - a.at);
  return el('div', {}, el('div', { class: 'st-out' }, filter),
    rows.length ? el('table', { class: 'vt st-hist' }, el('tbody', {}, rows.map((row) => el('tr', {}, el('td', { text: dateOf(row.at) }), row.cells.map((cell) => el('td', { text: cell }))))))
      : el('p', { class: 'view-note', text: t('st_no_moves') }));
}

function leftColumn() {
  const tab = (id, key) => button(t(key), () => {
    view = { ...view, tab: id };
    render();
  }, { class: view.tab === id ? 'vtab on' : 'vtab', attrs: { 'data-st': `tab-${id}` } });
  return el('section', { class: 'st-col st-left' },
    el('div', { class: 'st-tabs' }, tab('inventory', 'st_tab_inv'), tab('history', 'st_tab_hist')),
    view.tab === 'inventory' ? inventoryList() : historyList());
}

function sessionLaps(bay) {
  if (raceState.session() === 0 || !bay.number) return null;
  const snapshot = raceState.snapshot();
  const bike = snapshot.bikes.find((entry) => entry.number === bay.number);
  if (!bike || !Number.isInteger(bike.laps)) return null;
  const race = snapshot.race ?? {};
  return { session: [race.name, race.session, race.date].map((part) => String(part ?? '')).join('|'), laps: bike.laps };
}

function slotNode(bay, b, slot, s) {
  const item = slot ? itemOf(slot.itemId) : null;
  const wear = wearOf(stock, slot);
  const node = el('div', { class: ['st-slot', !slot && 'st-slot-empty', wear?.overdue && 'st-overdue'], data: { bay: String(b), slot: String(s) } },
    el('span', { class: 'st-slot-label', text: `${item ? iconOf(item.category) : '○'} ${t(`st_slot_${SLOTS[s]}`)}` }),
    item ? el('span', { class: 'st-slot-part', text: item.designation || item.reference }) : el('span', { class: 'st-drop', text: t('st_drop') }),
    item ? el('span', { class: 'st-slot-ref', text: item.reference }) : null,
    item ? el('span', { class: 'st-slot-km', text: `${Math.round(slot.km)} km${wear ? ` / ${wear.interval}` : ''}` }) : null,
    wear ? el('span', { class: `st-wear st-wear-${wear.level}` }, el('i', { style: { width: `${Math.min(100, Math.round(wear.ratio * 100))}%` } })) : null,
    wear?.overdue ? el('span', { class: 'st-badge', text: '⚠' }) : null,
    item ? el('span', { class: 'st-slot-tools' }, button(t('st_unmount'), () => commit(unmountPart(stock, b, s)), { class: 'st-mini', attrs: { 'data-st': 'unmount' } })) : null);
  node.addEventListener('dragover', (event) => {
    if (!event.dataTransfer.types.includes('text/x-qv-part')) return;
    event.preventDefault();
    node.classList.add('st-over');
  });
  node.addEventListener('dragleave', () => node.classList.remove('st-over'));
  node.addEventListener('drop', (event) => {
    event.preventDefault();
    node.classList.remove('st-over');
    const id = event.dataTransfer.getData('text/x-qv-part');
    if (id) commit(mountPart(stock, b, s, id));
  });
  // Without a pointer to drag with: a list of the parts to mount.
  if (!slot) {
    const choose = el('select', { class: 'st-mount', attrs: { 'data-st': 'mount', title: t('st_mount_here') } },
      el('option', { value: '', text: t('st_mount_here') }),
      stock.items.filter((entry) => !isMounted(stock, entry.id)).map((entry) => el('option', { value: entry.id, text: `${iconOf(entry.category)} ${entry.designation || entry.reference}` })));
    choose.addEventListener('change', () => {
      if (choose.value) commit(mountPart(stock, b, s, choose.value));
    });
    node.append(choose);
  }
  return node;
}

function bayNode(bay, b) {
  const text = (key, value, onCommit, cls) => {
    const input = el('input', { class: cls, attrs: { type: 'text', maxlength: key === 'number' ? '20' : '120', placeholder: t(`st_${key}`) }, value });
    input.addEventListener('change', () => onCommit(input.value.trim()));
    return input;
  };
  const setBay = (fields) => commit({ ...stock, garage: { ...stock.garage, bays: stock.garage.bays.map((old, i) => (i === b ? { ...old, ...fields } : old)) } });
  const km = el('input', { class: 'st-num', attrs: { type: 'number', min: '0', step: '0.1', placeholder: t('st_add_km'), 'data-st': 'km' } });
  const addKm = button(t('st_apply'), () => {
    const value = Number(km.value);
    if (!(value > 0)) {
      showToast({ title: t('st_add_km'), message: t('st_km_refused'), kind: 'error' });
      return;
    }
    commit(addKilometres(stock, b, value));
  }, { class: 'st-mini', attrs: { 'data-st': 'add-km' } });
  const laps = sessionLaps(bay);
  const suggestion = laps ? suggestedKilometres(stock, b, laps) : null;
  return el('article', { class: ['st-bay', stock.garage.myBike === b && 'st-mine'], data: { bay: String(b) } },
    el('header', { class: 'st-bay-head' },
      text('number', bay.number, (value) => setBay({ number: value }), 'st-bay-number'),
      el('div', { class: 'st-bay-names' }, text('name', bay.name, (value) => setBay({ name: value || bay.name }), 'st-bay-name'), text('subtitle', bay.subtitle, (value) => setBay({ subtitle: value }), 'st-bay-sub')),
      el('div', { class: 'st-odo' }, el('span', { class: 'st-odo-lbl', text: t('st_odometer') }), el('b', { class: 'st-odo-val', text: `${bay.odometer.toLocaleString('fr-FR')} km` }))),
    el('div', { class: 'st-km' }, km, addKm,
      suggestion ? button(t('st_suggest', { km: suggestion.km }), () => commit(applySuggestion(stock, b, laps)), { class: 'st-mini st-suggest', attrs: { 'data-st': 'suggest' } }) : null),
    el('div', { class: 'st-slots' }, bay.slots.map((slot, s) => slotNode(bay, b, slot, s))));
}

function render() {
  const space = byId('spaceStock');
  if (!space) return;
  if (!stock) {
    if (!loadError) {
      fill(space, el('p', { class: 'space-pending', text: t('st_loading') }));
      return;
    }
    fill(space, el('div', { class: 'space-pending st-failed', attrs: { role: 'alert' } },
      el('p', { text: t('st_load_failed', { error: loadError }) }),
      el('div', { class: 'st-choice' },
        button(t('st_start_empty'), startEmpty, { class: 'mbtn', attrs: { 'data-st': 'start-empty' } }),
        button(t('st_import_file'), () => importStock(), { class: 'mbtn primary', attrs: { 'data-st': 'import-file' } }))));
    return;
  }
  const scroll = space.scrollTop;
  fill(space, toolbar(), maintenancePanel(), reviewBar(),
    el('div', { class: 'st-body' }, leftColumn(), el('section', { class: 'st-col st-garage' }, stock.garage.bays.map(bayNode))));
  space.scrollTop = scroll;
  // A second window shows the stock; only the main window changes and saves it, so two
  // windows never write over each other's changes.
  if (!isMainWindow()) {
    for (const control of space.querySelectorAll('button, input, select')) {
      if (!/^tab-|^history-bike$/.test(control.dataset.st ?? '')) control.disabled = true;
    }
    for (const row of space.querySelectorAll('[draggable]')) row.draggable = false;
  }
  renderStatus();
}

// ---- the part dialog -------------------------------------------------------------------------

function openItemDialog(item) {
  if (!saver.canEdit()) return;
  const input = (name, value, type = 'text') => el('input', { class: 'modal-field', attrs: { type, name, ...(type === 'number' ? { min: '0', step: '1' } : { maxlength: '120' }) }, value: value ?? '' });
  const fields = {
    reference: input('reference', item?.reference), designation: input('designation', item?.designation),
    category: el('select', { class: 'modal-field', attrs: { name: 'category' } }, CATEGORIES.map((category) => el('option', { value: category.id, text: `${category.icon} ${t(`st_cat_${category.id}`)}`, selected: (item?.category ?? 'other') === category.id }))),
    location: input('location', item?.location), quantity: input('quantity', item ? String(item.quantity) : '0', 'number'),
    threshold: input('threshold', item?.threshold === null || item?.threshold === undefined ? '' : String(item.threshold), 'number'),
  };
  fields.threshold.placeholder = t('st_threshold_hint');
  const error = el('p', { class: 'st-form-error', attrs: { role: 'alert' } });
  const cancel = el('button', { class: 'mbtn', text: t('st_cancel'), attrs: { type: 'button' } });
  const ok = el('button', { class: 'mbtn primary', text: t('st_ok'), attrs: { type: 'submit', 'data-st': 'ok' } });
  const form = el('form', { class: 'modal' },
    el('h3', { class: 'modal-title', text: t('st_item_title') }),
    ['reference', 'designation', 'category', 'location', 'quantity', 'threshold'].map((name) => el('label', { class: 'st-form-row' }, el('span', { text: t(name === 'designation' ? 'st_designation' : name === 'reference' ? 'st_ref' : `st_${name === 'quantity' ? 'qty' : name}`) }), fields[name])),
    error, el('div', { class: 'modal-actions' }, el('span', { class: 'modal-actions-gap' }), cancel, ok));
  const box = el('div', { class: 'modal-overlay', attrs: { id: 'stockItemModal', role: 'dialog', 'aria-modal': 'true' } }, form);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const values = Object.fromEntries(Object.entries(fields).map(([name, node]) => [name, node.value]));
    const saved = saveItem(stock, values, { id: item?.id ?? null });
    if (saved.error) {
      setText(error, saved.error);
      return;
    }
    commit(saved.stock);
    closeOverlay(box);
  });
  cancel.addEventListener('click', () => closeOverlay(box));
  document.body.append(box);
  openOverlay(box, { onClose: () => box.remove() });
  fields.reference.focus();
}

// ---- the mechanic's sheet --------------------------------------------------------------------

function printSheet() {
  if (!stock) return;
  const bays = stock.garage.bays.map((bay, b) => el('div', { class: 'print-block' },
    el('h3', { text: `${bikeLabel(bay, b)} ${bay.name} — ${bay.odometer} km` }),
    el('table', { class: 'vt' }, el('tbody', {}, bay.slots.map((slot, s) => {
      const item = slot ? itemOf(slot.itemId) : null;
      const wear = wearOf(stock, slot);
      return el('tr', {}, el('td', { text: t(`st_slot_${SLOTS[s]}`) }), el('td', { text: item ? `${item.designation} ${item.reference}` : '—' }),
        el('td', { text: slot ? `${Math.round(slot.km)} km` : '' }), el('td', { text: wear ? `${wear.interval} km${wear.overdue ? ' ⚠' : ''}` : '' }));
    })))));
  const short = stock.items.filter(isShort).map((item) => el('li', { text: `${item.reference} ${item.designation} : ${item.quantity} / ${item.threshold}` }));
  printPages([printPage(t('st_sheet'), currentEvent(), ...bays, short.length ? el('ul', {}, short) : null)], { title: t('st_sheet') });
}

// ---- start -----------------------------------------------------------------------------------

onBeforeClose(() => saver.flush());
onLanguage(() => render());
// The race only changes the bays' suggested kilometres: redraw when one of those did,
// not at every poll (a field being typed in would lose its text).
let lapsKey = '';
raceState.subscribe(() => {
  if (!stock) return;
  const key = JSON.stringify(stock.garage.bays.map(sessionLaps));
  if (key === lapsKey) return;
  lapsKey = key;
  render();
});
render();
loadStock();
