// "Régularité σ": mean, median and σ of the clean laps of each rider, stint or team of
// the selected bikes, with the reading of σ as a badge beside it.
import { el } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { formatSigma } from '../logic/clean_laps.js';
import { regularityTable } from '../logic/regularity.js';
import { stintLabel } from '../logic/stints.js';
import { timeText } from '../logic/view_format.js';
import { checkbox, choice, fieldButtons } from './controls.js';
import { bikeDot, categoryCell, headRow } from './detail_tools.js';
import { part } from './host.js';
import { registerView } from './registry.js';

const GROUPS = [['rider', 'vw_rg_by_rider'], ['stint', 'vw_rg_by_stint'], ['team', 'vw_rg_by_team']];
const SORTS = [['mean', 'vw_rg_mean'], ['median', 'vw_rg_median'], ['sigma', 'vw_rg_sigma']];
const GROUP_HEAD = { rider: 'vw_rg_col_rider', stint: 'vw_rg_col_stint', team: 'vw_rg_col_team' };
const BADGE_CLASS = { excellent: 'sg-lo', good: 'sg-mid', variable: 'sg-hi' };

function groupText(row, group, lang) {
  if (group === 'team') return row.team;
  const rider = row.name || t('vw_rider_n', { n: row.di ?? '?' });
  return group === 'stint' ? `${stintLabel(row.stint, lang)} · ${rider}` : rider;
}

function measureCell(value, best, text) {
  return el('td', { class: ['vw-num', value !== null && value === best ? 'bs-best' : null], text });
}

function createRegularity(host) {
  const state = { group: 'rider', sort: 'mean', exclude: true, finishersOnly: false };
  const set = (key) => (value) => {
    state[key] = value;
    host.refresh();
  };
  const field = fieldButtons();
  host.options.append(
    choice('vw_rg_group', GROUPS, state.group, set('group')),
    choice('vw_rg_sort', SORTS, state.sort, set('sort')),
    checkbox('vw_exclude', state.exclude, set('exclude')),
    checkbox('vw_finishers_only', state.finishersOnly, set('finishersOnly')),
    field.node,
  );
  return {
    render(frame) {
      field.update(frame);
      const wrap = host.wrap('regularityWrap');
      const table = part(wrap, 'regularityTable', 'table', { class: 'vt' });
      const hint = part(wrap, 'regularityHint', 'div', { class: 'view-note' });
      hint.textContent = t('vw_rg_hint');
      const model = regularityTable(frame.view, frame.bikes, { ...state, percent: frame.percent, now: frame.now });
      const body = el('tbody', {}, model.rows.map((row) => el('tr', {},
        el('td', {}, bikeDot(row.number), el('b', { text: row.number })),
        categoryCell(row.cat),
        el('td', { text: groupText(row, state.group, frame.lang) }),
        el('td', { class: 'vw-num', text: String(row.laps) }),
        measureCell(row.mean, model.best.mean, timeText(row.mean)),
        measureCell(row.median, model.best.median, timeText(row.median)),
        el('td', { class: ['vw-num', row.sigma !== null && row.sigma === model.best.sigma ? 'bs-best' : null] },
          formatSigma(row.sigma),
          row.badge ? el('span', { class: ['rg-badge', BADGE_CLASS[row.badge]], attrs: { title: t(`vw_rg_tip_${row.badge}`) }, text: t(`vw_rg_${row.badge}`) }) : null))));
      table.replaceChildren(headRow('vw_rg_col_number', 'vw_rg_col_cat', GROUP_HEAD[state.group], 'vw_rg_col_laps', 'vw_rg_col_mean', 'vw_rg_col_median', 'vw_rg_col_sigma'), body);
    },
  };
}

registerView({ id: 'regularity', tab: 'vw_tab_regularity', surface: 'regularityWrap', create: createRegularity });
