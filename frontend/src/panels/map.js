// The circuit map panel: the chosen circuit's line, its start and finish line, direction
// arrow and sector points, and a dot per selected bike placed by logic/map_motion.js
// (the reference bike white with a halo of its class, the others in their class's
// colour, EXP in a colour of its own). Status bar: the flag and the reference bike's
// sectors of the lap in progress (S4 when the session has a fourth sector); info bar:
// its number, rider on the bike, position and last lap. The dots move in race time and
// only while the map is open and the window shown.
import { byId, svgEl, fill, setText } from '../core/dom.js';
import { onLanguage, t } from '../core/i18n.js';
import { referenceBike, selection } from '../core/page_state.js';
import { onRaceChange, raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { lastPassingTime, sessionNow } from '../core/session_clock.js';
import { defineSetting, validators } from '../core/settings.js';
import { pageBatcher } from '../core/store.js';
import { bikeEntries, bikeHistoryOf } from '../logic/derived.js';
import { lastCrossing } from '../logic/gaps.js';
import { formatLapTime } from '../logic/lap_time.js';
import { createMapMotion, mapPace } from '../logic/map_motion.js';
import { rankBikes } from '../logic/ranking.js';
import { currentRider } from '../logic/riders.js';
import { pitPhase } from '../logic/stints.js';
import { lastRecord, sessionTraits, statusClock, visibleSectors } from '../logic/tower.js';
import { raceFlagState } from '../logic/track_flags.js';
import { bikeOf } from '../logic/view_data.js';
import { CIRCUITS, CIRCUIT_IDS, circuitOf } from '../logic/circuits.js';
import { isPanelOpen, onPanelOpen } from './state.js';

const FRAME_MS = 66;
// Without a crossing for this many of its laps a bike is taken as parked (a garage visit
// between runs in practice): held at the line, dimmed, until it crosses again.
const PARKED_LAPS = 2;
const CLASS_COLOURS = { EWC: 'ewc', SST: 'sst', PRD: 'prd', EXP: 'exp' };
const FLAG_KEYS = { green: 'map_flag_green', fcy: 'map_flag_yellow', sc: 'map_flag_sc', red: 'map_flag_red', chequered: 'map_flag_end' };

export const mapCircuit = defineSetting('mapCircuit', { default: 'spa', validate: validators.oneOf(...CIRCUIT_IDS), kind: 'layout' });

const motion = createMapMotion();
let inputs = [];
let frame = null;
let lastFrame = 0;
let trackLength = 0;
let drawnCircuit = null;

function track() {
  return byId('mapTrackAnim');
}

function pointAt(fraction) {
  const path = track();
  if (!path || !trackLength) return { x: 0, y: 0 };
  const point = path.getPointAtLength(((fraction % 1) + 1) % 1 * trackLength);
  return { x: point.x, y: point.y };
}

function drawCircuit(id) {
  const circuit = CIRCUITS[id] ?? CIRCUITS.spa;
  for (const name of ['mapTrackGlow', 'mapTrackLine', 'mapTrackAnim']) byId(name)?.setAttribute('d', circuit.path);
  trackLength = track()?.getTotalLength?.() ?? 0;
  drawnCircuit = id;
  const select = byId('mapCircuitSel');
  if (select && select.value !== id) select.value = id;
  const marks = byId('mapMarks');
  if (!marks) return;
  const start = pointAt(0);
  const ahead = pointAt(0.004);
  const angle = Math.atan2(ahead.y - start.y, ahead.x - start.x);
  const normal = { x: -Math.sin(angle) * 9, y: Math.cos(angle) * 9 };
  const arrowAt = pointAt(0.035);
  const arrowNext = pointAt(0.04);
  const arrowAngle = (Math.atan2(arrowNext.y - arrowAt.y, arrowNext.x - arrowAt.x) * 180) / Math.PI;
  fill(marks,
    svgEl('line', { class: 'map-start', attrs: { x1: start.x - normal.x, y1: start.y - normal.y, x2: start.x + normal.x, y2: start.y + normal.y } }),
    svgEl('path', { class: 'map-arrow', attrs: { d: 'M-5,-4 L5,0 L-5,4 Z', transform: `translate(${arrowAt.x},${arrowAt.y}) rotate(${arrowAngle})` } }),
    circuit.sectors.map((fraction, i) => {
      const point = pointAt(fraction);
      return svgEl('g', { class: 'map-sector', attrs: { transform: `translate(${point.x},${point.y})` } },
        svgEl('circle', { attrs: { r: 3.5 } }),
        svgEl('text', { attrs: { x: 6, y: -6 }, text: `S${i + 2}` }));
    }));
}

// ---- the bikes' readings, made at each change of the race or the selection ------------

function readInputs() {
  const view = raceState.view();
  const { snapshot } = view;
  const reference = referenceBike();
  const numbers = [...new Set([...selection.get().bikes, ...(reference ? [reference] : [])])];
  const now = sessionNow(snapshot);
  inputs = [];
  for (const number of numbers) {
    const entry = bikeEntries(view, number).at(-1);
    const history = entry ? bikeHistoryOf(view, number) : null;
    const bike = bikeOf(view, number);
    if (!entry || !history || !bike) continue;
    const crossing = lastCrossing(view, entry);
    const pace = mapPace(history);
    if (!crossing || !pace) continue;
    const phase = pitPhase(history, snapshot.cols, { partial: view.partials[entry.key] ?? null, race: snapshot.race, flagHistory: snapshot.flagHistory }).phase;
    const parked = Number.isFinite(now) && now - crossing.time > pace * PARKED_LAPS;
    inputs.push({
      number, lap: crossing.lap, time: crossing.time, pace, inPits: phase === 'in' || parked,
      cls: CLASS_COLOURS[String(bike.cat ?? '').toUpperCase()] ?? 'other', reference: number === reference,
    });
  }
}

function drawDots() {
  const group = byId('mapDotsGroup');
  if (!group) return;
  const placed = motion.tick(performance.now(), sessionNow(raceState.snapshot()), inputs);
  const dots = [];
  for (const bike of inputs) {
    const where = placed.get(bike.number);
    if (!where) continue;
    const point = pointAt(where.dimmed ? 0 : where.fraction);
    dots.push(svgEl('g', {
      class: ['map-dot', `map-dot-${bike.cls}`, bike.reference && 'map-dot-ref', where.dimmed && 'map-dot-dim'],
      attrs: { transform: `translate(${point.x.toFixed(1)},${point.y.toFixed(1)})`, filter: 'url(#dotGlowFx)' },
      data: { bike: bike.number },
    }, svgEl('circle', { attrs: { r: bike.reference ? 6 : 4.5 } })));
  }
  // The reference on top.
  dots.sort((a, b) => Number(a.classList.contains('map-dot-ref')) - Number(b.classList.contains('map-dot-ref')));
  fill(group, dots);
}

function drawBars() {
  const view = raceState.view();
  const { snapshot } = view;
  const state = raceFlagState(snapshot.race);
  const chip = byId('mapFlagChip');
  if (chip) for (const name of Object.keys(FLAG_KEYS)) chip.classList.toggle(`map-flag-${name}`, name === state);
  setText(byId('mapFlagTxt'), FLAG_KEYS[state] ? t(FLAG_KEYS[state]) : '—');
  const reference = referenceBike();
  const bike = reference ? bikeOf(view, reference) : null;
  const entry = reference ? bikeEntries(view, reference).at(-1) : null;
  const history = entry ? bikeHistoryOf(view, reference) : null;
  if (!bike || !history) {
    setText(byId('mapSecs'), '');
    for (const id of ['mapRider', 'mapPos', 'mapLast']) setText(byId(id), '');
    setText(byId('mapBikeNum'), '—');
    return;
  }
  const last = lastRecord(history);
  const now = sessionNow(snapshot);
  const clock = statusClock(snapshot, now, lastPassingTime(snapshot));
  const count = sessionTraits(view).hasSector4 ? 4 : 3;
  const sectors = visibleSectors(snapshot.cols, last, view.partials[entry.key] ?? null, clock).slice(0, count);
  setText(byId('mapSecs'), sectors.map((shown, i) => `S${i + 1} ${shown ? formatLapTime(Math.round(shown.value * 1000)) : '—'}`).join('  '));
  setText(byId('mapBikeNum'), `#${reference}`);
  setText(byId('mapRider'), String(currentRider(bike, view, entry) ?? ''));
  const ranking = rankBikes(view).find((item) => item.bike.number === reference);
  setText(byId('mapPos'), ranking ? `P${ranking.pos}` : '');
  setText(byId('mapLast'), last && last.ms !== null && !last.aberrant ? formatLapTime(last.ms) : '');
}

// ---- the animation, only while the map is open and the window is shown -------------

function animating() {
  return isPanelOpen('mapFloat') && document.visibilityState !== 'hidden';
}

function step(at) {
  frame = null;
  if (!animating()) return;
  if (at - lastFrame >= FRAME_MS) {
    lastFrame = at;
    drawDots();
  }
  frame = requestAnimationFrame(step);
}

function follow() {
  if (animating() && frame === null) frame = requestAnimationFrame(step);
}

function redraw() {
  if (!isPanelOpen('mapFloat')) return;
  if (drawnCircuit !== mapCircuit.get()) drawCircuit(mapCircuit.get());
  readInputs();
  drawBars();
  drawDots();
  follow();
}

function setMapCircuit(value) {
  if (!CIRCUIT_IDS.includes(value)) return;
  mapCircuit.set(value);
  motion.reset();
  drawCircuit(value);
  redraw();
}

registerHandlers({ setMapCircuit });

// A new session: its own circuit when the header names one of the four; a seek or a
// load places the dots again from the timing.
let session = 0;
onRaceChange((change) => {
  if (change.kind !== 'baseline') return;
  motion.reset();
  if (change.session !== session) {
    session = change.session;
    const named = circuitOf(change.view.snapshot.race);
    if (named) mapCircuit.set(named, { persist: false });
  }
});

onPanelOpen((id, open) => {
  if (id === 'mapFloat' && open) redraw();
});
pageBatcher.onFlush((names) => {
  if (names.has('race') || names.has('selection') || names.has('setting:mapCircuit') || names.has('sessionClock')) redraw();
});
onLanguage(() => {
  if (isPanelOpen('mapFloat')) drawBars();
});
document.addEventListener('visibilitychange', follow);
