// "Vitesse max": each bike's (or rider's) speed at the trap, highest first, with the
// difference to the reference bike in km/h or in percent.
import { el } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { topSpeedTable } from '../logic/top_speed.js';
import { signedNumber, speedText } from '../logic/view_format.js';
import { part } from './host.js';
import { registerView } from './registry.js';
import { gapClass, nameCell, tableOptions } from './table_tools.js';

const VALUES = [['best', 'vw_sp_best'], ['top3', 'vw_sp_top3'], ['top5', 'vw_sp_top5'], ['all', 'vw_sp_all'], ['median', 'vw_sp_median']];
const GAPS = [['none', 'vw_gap_none'], ['abs', 'vw_gap_abs'], ['rel', 'vw_gap_rel']];

function createTopSpeed(host) {
  const state = { value: 'best', group: 'bike', gap: 'none', exclude: true };
  const options = tableOptions(host, state, { values: VALUES, gaps: GAPS });
  return {
    render(frame) {
      options.update(frame);
      const table = part(host.wrap('bestSpeedWrap'), 'bestSpeedTable', 'table', { class: 'vt' });
      const model = topSpeedTable(frame.view, options.numbers(frame), {
        percent: frame.percent, exclude: state.exclude, value: state.value, group: state.group, reference: frame.reference, gap: state.gap,
      });
      const withGap = state.gap !== 'none';
      const head = el('thead', {}, el('tr', {}, el('th', { text: t('vw_col_bike') }),
        el('th', { text: t('vw_sp_col', { value: t(`vw_sp_${state.value}`) }).toUpperCase() }),
        withGap ? el('th', { text: t(state.gap === 'rel' ? 'vw_sp_col_gap_rel' : 'vw_sp_col_gap_abs') }) : null));
      const body = el('tbody', {}, model.rows.map((row) => el('tr', { class: row.isReference ? 'bs-ref' : null },
        nameCell(row),
        el('td', { class: ['vw-num', row.speed !== null && row.speed === model.best ? 'bs-best' : null], text: speedText(row.speed) }),
        withGap ? el('td', {
          class: ['vw-num', row.isReference || row.gap === null ? null : gapClass(row.gap > 0, row.gap < 0)],
          text: row.isReference ? '' : signedNumber(row.gap, state.gap === 'rel' ? 2 : 1, state.gap === 'rel' ? ' %' : ' km/h'),
        }) : null)));
      table.replaceChildren(head, body);
    },
  };
}

registerView({ id: 'bestspeed', tab: 'vw_tab_bestspeed', surface: 'bestSpeedWrap', needsBikes: false, create: createTopSpeed });
