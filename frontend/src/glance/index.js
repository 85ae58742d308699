// Glance ("Coup d'œil"): a full-screen grid of compact cards, one per bike of the
// standings in standings order (position, number, team, last lap or pit chip, gap, the
// stint gauge of the tower in small), for watching the whole field at once. It is one
// overlay of the stack (Escape closes it), opened and closed by `toggleGlance` (the ⋯
// menu's entry, the key G, its own "✕ Fermer").
//
// The cards are made once per bike and brought up to date in place at each batch, so
// the grid keeps its scroll: TV mode, the read-only large variant for the screen in the
// pit box, scrolls on by itself every 8 s, a screenful of whole rows at a time, and goes
// back to the top after the last row. In the page TV mode is entered with "📺 Mode TV"
// and left by Escape or a click; in the TV window of its own (label "w_tv", opened by
// the ⋯ menu's "📺 Mode TV sur un autre écran") it lasts as long as the window: a click
// does nothing and Escape closes the window.
import { plugin } from '../core/bridge.js';
import { byId, el, onReady, setText } from '../core/dom.js';
import { onLanguage, t } from '../core/i18n.js';
import { closeOverlay, isOverlayOpen, openOverlay } from '../core/overlay.js';
import { selection, selectionActions } from '../core/page_state.js';
import { raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { lastPassingTime, onSessionClockChange, sessionClockKind, sessionClocks, sessionNow } from '../core/session_clock.js';
import { pageBatcher } from '../core/store.js';
import { windowLabel } from '../core/window_kind.js';
import { slowLapThreshold } from '../filters/settings.js';
import { NEUTRAL_FILTERS } from '../logic/filters.js';
import { formatLapTime } from '../logic/lap_time.js';
import { towerRows } from '../logic/tower.js';
import { raceFlagState } from '../logic/track_flags.js';
import { lapTargetOf } from '../tower/index.js';
import './texts.js';

const TV_SCROLL_MS = 8000;
const TV_WINDOW = 'w_tv';
const CLOCK_MS = 1000;
// What changes a card: the race, the selection, the settings the gauge reads, the language.
const WATCHED = new Set(['race', 'selection', 'language', 'sessionClock', 'setting:slowLapThreshold', 'setting:tankCapacity', 'setting:fuelTarget', 'setting:stintTargets']);
const FLAG_CLASSES = { green: 'gl-flag-green', sc: 'gl-flag-warn', fcy: 'gl-flag-warn', red: 'gl-flag-red', chequered: 'gl-flag-end' };

const detached = windowLabel() === TV_WINDOW;
const cards = new Map();
let scrollTimer = null;
let clockTimer = null;

const overlay = () => byId('glanceOverlay');
const grid = () => byId('glanceGrid');
const glanceOpen = () => isOverlayOpen(overlay());
const inTv = () => overlay()?.classList.contains('tv') ?? false;

// ---- the cards ---------------------------------------------------------------------------

function makeCard(number) {
  const parts = {
    pos: el('span', { class: 'gl-pos' }),
    num: el('span', { class: 'gl-num' }),
    team: el('div', { class: 'gl-team' }),
    last: el('span', { class: 'gl-last' }),
    gap: el('span', { class: 'gl-gap' }),
    fill: el('div', { class: 'gl-stint-fill' }),
    eta: el('span', { class: 'gl-pit-eta' }),
    box: el('span', { class: ['gl-box-chip', 'box-chip'], text: 'BOX', hidden: true }),
  };
  const node = el('div', { class: 'gl-card', data: { bike: number } },
    el('div', { class: 'gl-head' }, parts.pos, parts.num),
    parts.team,
    el('div', { class: 'gl-times' }, parts.last, parts.gap),
    el('div', { class: 'gl-stint' }, el('div', { class: 'gl-stint-bar' }, parts.fill), parts.eta, parts.box));
  node.addEventListener('click', () => {
    if (!inTv()) selectionActions.toggleBike(number);
  });
  return { node, parts, shown: {} };
}

// Writes a value only when it changed, so a refresh that changes nothing touches nothing.
function put(card, key, value, write) {
  if (card.shown[key] === value) return;
  card.shown[key] = value;
  write(value);
}

function lastLapOf(row) {
  if (row.pitPhase === 'in' || row.pitPhase === 'outLap') return { text: 'PIT IN', chip: 'box-chip' };
  if (row.pitPhase === 'out') return { text: 'PIT OUT', chip: 'box-chip chip-go' };
  return { text: row.lastMs === null ? '—' : formatLapTime(row.lastMs), chip: '' };
}

function updateCard(card, row, pinned, unit) {
  const { parts, node } = card;
  const box = row.gauge.stage === 'box' && !row.pitPhase;
  put(card, 'pos', row.pos, (value) => setText(parts.pos, value));
  put(card, 'top3', row.pos <= 3, (value) => parts.pos.classList.toggle('top3', value));
  put(card, 'num', row.number, (value) => setText(parts.num, `#${value}`));
  const team = String(row.bike.team ?? '');
  put(card, 'team', team, (value) => {
    setText(parts.team, value);
    parts.team.title = value;
  });
  const last = lastLapOf(row);
  put(card, 'last', `${last.chip}|${last.text}`, () => {
    if (last.chip) parts.last.replaceChildren(el('span', { class: last.chip, text: last.text }));
    else setText(parts.last, last.text);
  });
  put(card, 'gap', row.gap, (value) => setText(parts.gap, value === '-' ? 'LEADER' : value || '—'));
  const fill = Math.round(row.gauge.fill * 1000) / 10;
  put(card, 'fill', fill, (value) => parts.fill.style.setProperty('width', `${value}%`));
  put(card, 'stage', row.gauge.stage, (value) => {
    parts.fill.classList.toggle('gl-fill-window', value === 'window');
    parts.fill.classList.toggle('gl-fill-box', value === 'box');
  });
  put(card, 'eta', `${row.gauge.laps}/${row.gauge.target} ${unit}`, (value) => setText(parts.eta, value));
  put(card, 'box', box, (value) => {
    parts.box.hidden = !value;
    parts.eta.hidden = value;
    node.classList.toggle('gl-box', value);
  });
  put(card, 'sel', row.selected, (value) => node.classList.toggle('gl-sel', value));
  put(card, 'pinned', pinned, (value) => node.classList.toggle('gl-pinned', value));
}

function glanceRows() {
  const view = raceState.view();
  const chosen = selection.get();
  const snapshot = view.snapshot;
  // The standings order itself: pinned bikes are marked, not moved to the top.
  return towerRows(view, {
    selection: { ...chosen, pinned: [] },
    filters: NEUTRAL_FILTERS,
    threshold: slowLapThreshold.get(),
    now: sessionNow(snapshot),
    lastPassing: lastPassingTime(snapshot),
    lapTargetOf,
  }).rows;
}

function renderCards() {
  const container = grid();
  if (!container) return;
  const rows = glanceRows();
  const pinned = new Set(selection.get().pinned);
  const unit = t('gl_laps_unit');
  const seen = new Set();
  let previous = null;
  for (const row of rows) {
    let card = cards.get(row.number);
    if (!card) {
      card = makeCard(row.number);
      cards.set(row.number, card);
    }
    updateCard(card, row, pinned.has(row.number), unit);
    seen.add(row.number);
    // Only a card out of place moves, so the grid keeps its scroll and its nodes.
    const wanted = previous ? previous.nextSibling : container.firstChild;
    if (wanted !== card.node) container.insertBefore(card.node, wanted);
    previous = card.node;
  }
  for (const [number, card] of cards) {
    if (seen.has(number)) continue;
    card.node.remove();
    cards.delete(number);
  }
}

function renderBar() {
  const race = raceState.snapshot().race ?? {};
  setText(byId('gl-race-name'), [race.event_name, race.name].filter((part) => typeof part === 'string' && part.trim()).join(' · ') || '—');
  const chip = byId('gl-flag-chip');
  if (chip) {
    const state = raceFlagState(race);
    const flag = typeof race.flag === 'string' && race.flag.trim() ? race.flag.trim().toUpperCase() : 'GREEN';
    setText(chip, `● ${flag}`);
    for (const name of Object.values(FLAG_CLASSES)) chip.classList.remove(name);
    if (FLAG_CLASSES[state]) chip.classList.add(FLAG_CLASSES[state]);
  }
  setText(byId('gl-leader-lap'), Number.isInteger(race.leaderLap) ? `L${race.leaderLap}` : '—');
  renderClocks();
}

function renderClocks() {
  const { elapsed, remaining } = sessionClocks(raceState.snapshot());
  setText(byId('gl-elapsed'), elapsed ?? '--:--:--');
  setText(byId('gl-remaining'), remaining ?? '--:--:--');
}

function render() {
  renderBar();
  renderCards();
}

// ---- TV mode ---------------------------------------------------------------------------

// One step of the TV mode's scroll: the rows that fit on screen, then back to the top.
function scrollStep() {
  const container = grid();
  if (!container || !inTv()) return;
  const room = container.clientHeight;
  if (container.scrollHeight - room <= 1) return;
  if (container.scrollTop + room >= container.scrollHeight - 2) {
    container.scrollTop = 0;
    return;
  }
  const first = container.firstElementChild;
  const gap = Number.parseFloat(getComputedStyle(container).rowGap) || 0;
  const rowHeight = first ? first.offsetHeight + gap : room;
  const rows = Math.max(1, Math.floor((room + gap) / rowHeight));
  container.scrollTop += rows * rowHeight;
}

function enterTv() {
  const node = overlay();
  if (!node || inTv()) return;
  node.classList.add('tv');
  grid().scrollTop = 0;
  clearInterval(scrollTimer);
  scrollTimer = setInterval(scrollStep, TV_SCROLL_MS);
}

function leaveTv() {
  overlay()?.classList.remove('tv');
  clearInterval(scrollTimer);
  scrollTimer = null;
}

// ---- opening and closing ---------------------------------------------------------------

function followClock() {
  const running = glanceOpen() && sessionClockKind() !== null;
  if (running && clockTimer === null) clockTimer = setInterval(renderClocks, CLOCK_MS);
  if (!running && clockTimer !== null) {
    clearInterval(clockTimer);
    clockTimer = null;
  }
}

function openGlance({ tv = false } = {}) {
  const node = overlay();
  if (!node) return;
  if (!glanceOpen()) {
    render();
    openOverlay(node, {
      onClose: () => {
        leaveTv();
        followClock();
      },
    });
  }
  if (tv) enterTv();
  followClock();
}

function toggleGlance() {
  // The TV window is Glance itself: it lasts as long as the window.
  if (detached) return;
  if (glanceOpen()) closeOverlay(overlay());
  else openGlance();
}

function glanceTvMode() {
  openGlance({ tv: true });
}

// In TV mode Escape and a click leave TV mode in the page, and do nothing but close the
// window in the TV window; they are taken before the overlay stack sees them.
function installTvKeys() {
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !glanceOpen() || !inTv()) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (detached) plugin('window', 'close').catch(() => {});
    else leaveTv();
  }, true);
  overlay()?.addEventListener('click', (event) => {
    if (!inTv()) return;
    event.preventDefault();
    event.stopPropagation();
    if (!detached) leaveTv();
  }, true);
}

registerHandlers({ toggleGlance, glanceTvMode });

pageBatcher.onFlush((names) => {
  if (names.has('sessionClock')) followClock();
  if (!glanceOpen() || ![...names].some((name) => WATCHED.has(name))) return;
  render();
});

function writeTexts() {
  for (const node of overlay()?.querySelectorAll('[data-text]') ?? []) setText(node, t(node.dataset.text));
  if (glanceOpen()) renderCards();
}

onLanguage(writeTexts);
onSessionClockChange(followClock);
onReady(() => {
  installTvKeys();
  writeTexts();
  if (detached) openGlance({ tv: true });
});
