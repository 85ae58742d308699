// The end-of-race projection of the Simulation view (figures: logic/projection.js):
// the projected finishing order with each bike's laps at the flag and its gain or loss
// of places, then the catch-ups of the watched bikes (my team and the selection, each
// with the bike ahead of it; the head of the field without any). Drawn again at each
// batch of race data while the view is on screen.
import { el, fill } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { selection } from '../core/page_state.js';
import { raceState } from '../core/race_state.js';
import { sessionClocks, sessionNow } from '../core/session_clock.js';
import { slowLapThreshold } from '../filters/settings.js';
import { formatLapTime } from '../logic/lap_time.js';
import { projectFinish } from '../logic/projection.js';
import { clockSeconds } from '../logic/track_flags.js';
import { myTeam } from '../settings/values.js';

const one = (value) => (Math.round(value * 10) / 10).toFixed(1);

function placeChange(change) {
  if (change > 0) return el('span', { class: 'proj-up', text: `▲${change}` });
  if (change < 0) return el('span', { class: 'proj-down', text: `▼${-change}` });
  return el('span', { class: 'proj-same', text: '=' });
}

function catchLine(pair) {
  const names = { chaser: pair.chaser, target: pair.target };
  if (pair.gap === null || pair.advantage === null) return el('div', { class: ['proj-row', 'proj-no'], text: t('sim_proj_unknown', names) });
  if (pair.gap <= 0) return el('div', { class: ['proj-row', 'proj-no'], text: t('sim_proj_ahead', { ...names, gap: one(-pair.gap) }) });
  if (!(pair.advantage > 0)) return el('div', { class: ['proj-row', 'proj-no'], text: t('sim_proj_slower', names) });
  if (pair.catches) {
    return el('div', { class: ['proj-row', 'proj-catch'], text: t('sim_proj_catch', { ...names, laps: Math.ceil(pair.lapsNeeded), gap: one(pair.gap), advantage: one(pair.advantage) }) });
  }
  return el('div', { class: ['proj-row', 'proj-no'], text: t('sim_proj_no_catch', { ...names, laps: Math.ceil(pair.lapsNeeded), left: Math.floor(pair.lapsLeft) }) });
}

export function renderProjection(content) {
  if (!content) return null;
  const view = raceState.view();
  const { remaining: clock } = sessionClocks(view.snapshot);
  const remaining = clockSeconds(clock);
  const watched = [...new Set([...myTeam.get(), ...selection.get().bikes])];
  const result = projectFinish(view, { remaining, now: sessionNow(view.snapshot), percent: slowLapThreshold.get(), watched });
  if (result.error) {
    fill(content, el('p', { class: 'sim-note', text: t('sim_proj_none') }));
    return result;
  }
  const mine = new Set(watched);
  fill(content,
    el('p', { class: 'sim-note', text: t('sim_proj_head', { remaining: clock }) }),
    el('div', { class: 'proj-list' }, result.rows.map((row) => el('div', { class: ['proj-row', mine.has(row.number) && 'proj-mine'] },
      el('span', { class: 'proj-pos', text: `P${row.projectedPos}` }),
      placeChange(row.change),
      el('span', { class: 'proj-num', text: `#${row.number}` }),
      el('span', { class: 'proj-team', text: row.team, attrs: { title: row.team } }),
      el('span', { class: 'proj-laps', text: t('sim_proj_laps', { laps: row.lapsAtFlag }) }),
      el('span', { class: 'proj-pace', text: row.stopped ? t('sim_proj_stopped') : row.pace === null ? t('sim_proj_no_pace') : formatLapTime(row.pace) })))),
    result.catches.length ? el('div', { class: 'sc-head', text: t('sim_proj_catches') }) : null,
    result.catches.map(catchLine));
  return result;
}
