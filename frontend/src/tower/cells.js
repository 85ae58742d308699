// One tower row as the cells the table draws: plain values only (texts, class names,
// numbers), so the table can tell a changed cell from an unchanged one by comparing
// them, and leaves the unchanged ones alone.
import { t, tCount } from '../core/i18n.js';
import { formatLapTime } from '../logic/lap_time.js';
import { stintLabel } from '../logic/stints.js';

export const STATUS_GLYPHS = Object.freeze({ track: '●', pit: 'P', outLap: '↗', stopped: '✕' });
const STATUS_TITLES = { track: 'tower_st_track', pit: 'tower_st_pit', outLap: 'tower_st_outlap', stopped: 'tower_st_stopped' };
const STATUS_CLASSES = { track: 'st-track', pit: 'st-pit', outLap: 'st-out', stopped: 'st-stop' };
const CATEGORY_CLASSES = { EWC: 'cat-ewc', PRD: 'cat-prd', SST: 'cat-sst' };

const lapText = (ms) => (ms === null || ms === undefined ? '' : formatLapTime(ms));
// Sectors in seconds ("37.696"); a sector of a minute or more as a lap time ("1:02.780").
const sectorText = (ms) => (ms === null ? '' : ms >= 60000 ? formatLapTime(ms) : (ms / 1000).toFixed(3));
const whole = (value) => (value === null || value === undefined ? '' : String(value));
const joined = (...names) => names.filter(Boolean).join(' ');

export function categoryClass(cat) {
  return CATEGORY_CLASSES[String(cat).toUpperCase()] ?? 'cat-other';
}

// The texts of one drawing, looked up once for all its rows.
export function drawingTexts() {
  const gauges = new Map();
  return {
    pin: t('tower_pin'),
    status: Object.fromEntries(Object.entries(STATUS_TITLES).map(([status, key]) => [status, t(key)])),
    gauge(laps, target) {
      const key = `${laps}/${target}`;
      if (!gauges.has(key)) gauges.set(key, tCount('tower_gauge', laps, { target }));
      return gauges.get(key);
    },
  };
}

// effects: what the tower's controller decided about animations, each giving the key
// of the animation's phase or null: flash(record) for a record set by a new batch,
// pitBlink(row) for a pit entry's first 20 seconds, box(row) for the "BOX" chip.
// texts: drawingTexts() of this drawing.
export function rowCells(row, { lang, effects, texts }) {
  const flashKey = (record) => (record ? effects.flash(record) : null);
  const cells = {
    pos: { text: whole(row.pos) },
    cat: { text: row.cat, cls: categoryClass(row.cat) },
    catPos: { text: whole(row.catPos) },
    brand: { kind: 'brand', src: row.brandLogo ?? '', text: String(row.bike.brand ?? '') },
    pin: { kind: 'pin', pinned: row.pinned, colour: `var(${row.colourToken})`, title: texts.pin },
    num: { text: row.number, cls: 'bike-num' },
    team: { text: String(row.bike.team ?? ''), title: String(row.bike.team ?? '') },
    driver: { text: row.rider, title: row.rider },
    last: lastLapCell(row, effects, flashKey(row.lastRecord)),
    best: { text: lapText(row.bestMs), cls: row.bestPurple ? 'purple' : '' },
    gap: { text: row.gap },
    gapPrev: { text: row.gapPrev },
    laps: { text: whole(row.laps) },
    stint: { text: row.stint === null ? '' : stintLabel(row.stint, lang) },
    stintLaps: gaugeCell(row, effects, texts),
    status: row.status
      ? { text: STATUS_GLYPHS[row.status], cls: STATUS_CLASSES[row.status], title: texts.status[row.status] }
      : { text: '' },
    median: { text: lapText(row.median) },
    average: { text: lapText(row.mean) },
    stops: { text: whole(row.stops) },
    sigma: { text: row.sigma },
    topSpeed: { text: row.topSpeed === null ? '' : row.topSpeed.toFixed(1), cls: row.topClass },
    speed: { text: row.speed === null ? '' : row.speed.toFixed(1) },
    pitInLap: { text: whole(row.pitInLap) },
    pitOutLap: { text: whole(row.pitOutLap) },
  };
  row.sectors.forEach((sector, s) => {
    const key = sector ? flashKey(sector.record) : null;
    cells[`s${s + 1}`] = sector
      ? { text: sectorText(sector.ms), cls: joined(sector.cls, key && 'clap-blink'), anim: key ?? '' }
      : { text: '' };
  });
  return cells;
}

function lastLapCell(row, effects, flash) {
  if (row.pitPhase === 'in' || row.pitPhase === 'outLap') {
    const blink = effects.pitBlink(row);
    return { kind: 'lap', text: 'PIT IN', chip: joined('box-chip', blink && 'blink20'), anim: blink ?? '' };
  }
  if (row.pitPhase === 'out') return { kind: 'lap', text: 'PIT OUT', chip: 'box-chip chip-go', anim: '' };
  return { kind: 'lap', text: lapText(row.lastMs), chip: '', cls: joined(row.lastClass, flash && 'clap-blink'), anim: flash ?? '' };
}

function gaugeCell(row, effects, texts) {
  const { gauge } = row;
  let chip = '';
  let anim = '';
  if (row.pitPhase === 'in') chip = 'PIT';
  else if (row.pitPhase === 'outLap') chip = 'OUT';
  else if (gauge.stage === 'box') {
    chip = 'BOX';
    anim = effects.box(row) ?? '';
  }
  return {
    kind: 'gauge',
    fill: Math.round(gauge.fill * 1000) / 10,
    stage: gauge.stage,
    mark: gauge.windowAt === null ? -1 : Math.round(gauge.windowAt * 1000) / 10,
    text: `${gauge.laps}/${gauge.target}`,
    chip,
    anim,
    title: texts.gauge(gauge.laps, gauge.target),
  };
}
