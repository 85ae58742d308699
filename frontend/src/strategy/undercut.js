// The undercut calculator's form and result (figures: logic/undercut.js). One form,
// the box #ucFormNode: it sits in the dialog "⚡ Simulateur Undercut" while the dialog
// is open and is docked in the Simulation view (#simUcHost) otherwise, so both places
// show the same inputs and the same result. The ⋯ menu's "⚡ Simulateur Undercut"
// opens the dialog (the page offers no other control for it); every input recomputes at
// once, and the result follows each batch of race data while it is on screen.
//
// The bike lists follow the standings ("#21 P3 Team"), their options updated in place,
// so a choice survives every refresh; a typed stop duration out of range, or none, is
// set back to what is used (20 to 300 s, 65 s when unreadable).
import { byId, el, fill, setText } from '../core/dom.js';
import { t, tCount } from '../core/i18n.js';
import { closeOverlay, isOverlayOpen, openOverlay } from '../core/overlay.js';
import { raceState } from '../core/race_state.js';
import { slowLapThreshold } from '../filters/settings.js';
import { rankBikes } from '../logic/ranking.js';
import { readPitTime, STOP_IN_LAPS, undercut } from '../logic/undercut.js';
import { fuelTarget, tankCapacity } from '../settings/values.js';

const CHIP_TEXT = { my: 'sim_uc_seg_my', pit: 'sim_uc_seg_pit', rival: 'sim_uc_seg_rival' };

export const form = {
  node: () => byId('ucFormNode'),
  mine: () => byId('ucMyBike'),
  rival: () => byId('ucRival'),
  laps: () => byId('ucMyLaps'),
  pit: () => byId('ucPitTime'),
  rivalPit: () => byId('ucRivalPit'),
  result: () => byId('ucResult'),
};

let docked = false;

// Where the form is on screen: the open dialog, or the Simulation view while shown.
export function formShown() {
  const node = form.node();
  return Boolean(node) && (isOverlayOpen(byId('undercutModal')) || (docked && node.checkVisibility?.() !== false && node.isConnected));
}

// ---- the inputs -------------------------------------------------------------------------

// The standings' bikes in each list, options kept and updated in place.
function syncBikeList(select, rows) {
  if (!select) return;
  const chosen = select.value;
  const held = new Map([...select.options].filter((option) => option.value !== '').map((option) => [option.value, option]));
  let place = 1;
  for (const row of rows) {
    const text = `#${row.number} P${row.pos} ${row.team}`.trim();
    let option = held.get(row.number);
    if (!option) option = el('option', { value: row.number, text });
    else if (option.textContent !== text) setText(option, text);
    held.delete(row.number);
    if (select.options[place] !== option) select.insertBefore(option, select.options[place] ?? null);
    place += 1;
  }
  for (const option of held.values()) option.remove();
  if (chosen && select.value !== chosen && rows.some((row) => row.number === chosen)) select.value = chosen;
}

export function syncBikeLists() {
  const rows = rankBikes(raceState.view()).map((row) => ({ number: row.bike.number, pos: row.pos, team: String(row.bike.team ?? '').trim() }));
  syncBikeList(form.mine(), rows);
  syncBikeList(form.rival(), rows);
}

// The stop durations as used, written back into their fields when they differ.
export function stopDurations() {
  const field = form.pit();
  const pitTime = readPitTime(field?.value);
  if (field && field.value !== String(pitTime)) field.value = String(pitTime);
  const rivalField = form.rivalPit();
  const typed = rivalField?.value.trim() ?? '';
  const rivalPitTime = typed === '' ? null : readPitTime(typed, pitTime);
  if (rivalField) {
    if (rivalPitTime !== null && rivalField.value !== String(rivalPitTime)) rivalField.value = String(rivalPitTime);
    rivalField.placeholder = String(pitTime);
  }
  return { pitTime, rivalPitTime };
}

export function chosenBikes() {
  return { mine: form.mine()?.value ?? '', rival: form.rival()?.value ?? '' };
}

// ---- the result --------------------------------------------------------------------------

const seconds = (value) => (Math.round(value * 10) / 10).toFixed(1);
const signed = (value) => `${value > 0 ? '+' : value < 0 ? '−' : '±'}${seconds(Math.abs(value))} s`;

function row(label, value) {
  return el('div', { class: 'uc-row' }, el('span', { class: 'uc-lbl', text: label }), el('span', { class: 'uc-v', text: value }));
}

function gapText(gap) {
  return gap >= 0 ? t('sim_uc_gap_ahead', { gap: seconds(gap) }) : t('sim_uc_gap_behind', { gap: seconds(-gap) });
}

function chips(timeline) {
  return el('div', { class: 'uc-timeline' }, timeline.map((segment) => {
    const rival = segment.kind === 'pit' && segment.who === 'rival';
    const key = rival ? 'sim_uc_seg_rival_pit' : CHIP_TEXT[segment.kind];
    const lap = t('sim_uc_lap_mark', { lap: segment.lap });
    const text = segment.kind === 'pit' ? `⛽ ${rival ? `${t('sim_uc_rival')} ` : ''}${lap}` : lap;
    return el('span', { class: ['uc-seg', segment.kind, rival && 'rival-pit'], text, attrs: { title: t(key, { lap: segment.lap }) } });
  }));
}

function renderResult(result, stopIn) {
  const panel = form.result();
  if (!panel) return;
  if (result.error === 'missing') {
    panel.hidden = true;
    fill(panel);
    return;
  }
  panel.hidden = false;
  if (result.error) {
    const key = { same: 'sim_uc_same', gap: 'sim_uc_no_gap', pace: 'sim_uc_no_pace' }[result.error];
    fill(panel, el('p', { class: 'uc-note', text: t(key) }));
    return;
  }
  const verdict = { go: ['uc-go', '✅', 'sim_uc_go'], bad: ['uc-bad', '❌', 'sim_uc_bad'], warn: ['uc-warn', '⚠️', 'sim_uc_warn'] }[result.verdict];
  const atStop = stopIn === 0 ? t('sim_uc_gap_at_stop_now') : t('sim_uc_gap_at_stop', { laps: tCount('sim_uc_in_laps', stopIn) });
  fill(panel,
    el('div', { class: ['uc-headline', verdict[0]], text: `${verdict[1]} ${t(verdict[2])}` }),
    el('p', { class: 'uc-advice', text: t(`${verdict[2]}_advice`) }),
    row(t('sim_uc_gap'), gapText(result.gap)),
    row(atStop, gapText(result.projectedGap)),
    row(t('sim_uc_gain'), t('sim_uc_gain_value', { gain: seconds(result.gain), per: seconds(result.gainPerLap), laps: tCount('sim_uc_in_laps', result.laps) })),
    row(t('sim_uc_stops'), `${seconds(result.pitTime)} s / ${seconds(result.rivalPitTime)} s`),
    row(t('sim_uc_margin'), signed(result.margin)),
    chips(result.timeline));
}

// Recomputes the verdict from the form as it stands; gives the result.
export function computeUndercut() {
  const { mine, rival } = chosenBikes();
  const { pitTime, rivalPitTime } = stopDurations();
  const stopIn = Number(form.laps()?.value ?? 0);
  const result = undercut(raceState.view(), mine, rival, {
    stopIn: STOP_IN_LAPS.includes(stopIn) ? stopIn : 0, pitTime, rivalPitTime,
    percent: slowLapThreshold.get(), tank: tankCapacity.get(), fallbackLaps: fuelTarget.get(),
  });
  renderResult(result, stopIn);
  return result;
}

// ---- the two places ----------------------------------------------------------------------

export function dockForm() {
  const node = form.node();
  const host = byId('simUcHost');
  if (!node || !host || isOverlayOpen(byId('undercutModal'))) return;
  if (node.parentElement !== host) host.append(node);
  docked = true;
}

export function openUndercutDialog(onClose) {
  const modal = byId('undercutModal');
  const node = form.node();
  if (!modal || !node || isOverlayOpen(modal)) return;
  if (node.parentElement !== modal) modal.append(node);
  syncBikeLists();
  openOverlay(modal, {
    onClose: () => {
      if (docked) dockForm();
      onClose?.();
    },
  });
  form.mine()?.focus({ preventScroll: true });
}

export function closeUndercutDialog() {
  closeOverlay(byId('undercutModal'));
}

// The option texts of the stop-in list, in the current language.
export function writeFormTexts() {
  for (const option of form.laps()?.options ?? []) {
    const laps = Number(option.value);
    setText(option, laps === 0 ? t('sim_uc_now') : tCount('sim_uc_in_laps', laps));
  }
  for (const select of [form.mine(), form.rival()]) {
    const placeholder = select?.options[0];
    if (placeholder && placeholder.value === '') setText(placeholder, t('sim_uc_choose'));
  }
}

