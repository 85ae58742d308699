// The Safety-Car scenario of the Simulation view (figures: logic/safety_car.js): its
// two inputs, clamped to their ranges, and its result in #simScContent. The bikes and
// the stop durations are the undercut form's; without both bikes the block says so.
import { byId, el, fill } from '../core/dom.js';
import { t, tCount } from '../core/i18n.js';
import { raceState } from '../core/race_state.js';
import { slowLapThreshold } from '../filters/settings.js';
import { bikeLapTarget } from '../logic/fuel_table.js';
import { fuelWindow, readScInput, safetyCarScenario, SC_MINUTES, SC_SLOWDOWN } from '../logic/safety_car.js';
import { recentPaceMs, stintLapsOf, trackGap } from '../logic/strategy_pace.js';
import { fuelTarget, stintTargets, tankCapacity } from '../settings/values.js';
import { chosenBikes, stopDurations } from './undercut.js';

const seconds = (value) => (Math.round(value * 10) / 10).toFixed(1);
const signed = (value) => `${value > 0 ? '+' : value < 0 ? '−' : '±'}${seconds(Math.abs(value))}`;
const minutesText = (value) => String(Math.round(value * 10) / 10);

// The two inputs as used, written back into their fields when they differ.
function scInputs() {
  const read = (id, range) => {
    const field = byId(id);
    const value = readScInput(field?.value, range);
    if (field && field.value !== String(value)) field.value = String(value);
    return value;
  };
  return { minutes: read('scDur', SC_MINUTES), slowdown: read('scSlow', SC_SLOWDOWN) };
}

function fuelLine(view, number, minutes, factor) {
  const target = bikeLapTarget(view, number, { tank: tankCapacity.get(), fallbackLaps: fuelTarget.get(), manual: stintTargets.get()[number] ?? null });
  const laps = stintLapsOf(view, number);
  const pace = recentPaceMs(view, number, slowLapThreshold.get());
  const scLaps = pace ? (minutes * 60) / ((pace / 1000) * factor) : null;
  const range = laps === null ? null : fuelWindow(target - laps, scLaps);
  if (!range) return el('div', { class: 'sc-fuel', text: t('sim_sc_fuel_unknown', { number }) });
  const lapsText = tCount('sim_sc_laps', range.lapsLeft);
  return el('div', { class: ['sc-fuel', range.needed && 'sc-needed'], text: t(range.needed ? 'sim_sc_fuel_needed' : 'sim_sc_fuel_possible', { number, laps: lapsText }) });
}

export function runSafetyCar() {
  const content = byId('simScContent');
  if (!content) return null;
  const { minutes, slowdown } = scInputs();
  const { mine, rival } = chosenBikes();
  const view = raceState.view();
  const present = (number) => number && view.snapshot.bikes.some((bike) => bike.number === number);
  if (!present(mine) || !present(rival) || mine === rival) {
    fill(content, el('p', { class: 'sim-note', text: mine && mine === rival ? t('sim_uc_same') : t('sim_sc_choose') }));
    return null;
  }
  const { pitTime, rivalPitTime } = stopDurations();
  const gap = trackGap(view, mine, rival);
  const result = safetyCarScenario({ pitLoss: pitTime, rivalPitLoss: rivalPitTime ?? pitTime, minutes, slowdown, gap });
  const aheadText = (ahead) => (ahead === null ? t('sim_sc_ahead_unknown')
    : t(ahead === 'mine' ? 'sim_sc_ahead_mine' : 'sim_sc_ahead_rival', { number: ahead === 'mine' ? mine : rival }));
  fill(content,
    el('p', { class: 'sc-cost', text: t('sim_sc_cost', { under: seconds(result.underSc), green: seconds(pitTime), gain: seconds(result.gain) }) }),
    el('p', { class: ['sc-free', result.free ? 'sc-yes' : 'sc-no'], text: t(result.free ? 'sim_sc_free' : 'sim_sc_not_free', { minutes: minutesText(minutes), green: seconds(pitTime) }) }),
    el('div', { class: 'sc-head', text: t('sim_sc_fuel') }),
    fuelLine(view, mine, minutes, result.factor),
    fuelLine(view, rival, minutes, result.factor),
    el('div', { class: 'sc-head', text: t('sim_sc_scenarios') }),
    result.scenarios.map((scenario) => el('div', { class: ['sc-row', scenario.delta > 0 ? 'sc-won' : scenario.delta < 0 ? 'sc-lost' : ''] },
      el('span', { class: 'sc-lbl', text: t(`sim_sc_${scenario.id}`) }),
      el('span', { class: 'sc-v', text: t('sim_sc_delta', { delta: signed(scenario.delta) }) }),
      el('span', { class: 'sc-ahead', text: aheadText(scenario.ahead) }))));
  return result;
}
