// "Intermédiaires": each bike's (or rider's) best sectors and theoretical lap, with the
// differences to the reference bike.
import { el } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { bestSectorsTable } from '../logic/best_sectors.js';
import { NO_VALUE, signedSeconds, timeText } from '../logic/view_format.js';
import { part } from './host.js';
import { registerView } from './registry.js';
import { gapClass, nameCell, tableOptions } from './table_tools.js';

const VALUES = [['best', 'vw_bs_best'], ['top5', 'vw_bs_top5'], ['all', 'vw_bs_all']];
const GAPS = [['none', 'vw_gap_none'], ['ref', 'vw_gap_ref']];
const HEADS = { best: 'vw_bs_col_best', top5: 'vw_bs_col_top5', all: 'vw_bs_col_all' };

function createBestSectors(host) {
  const state = { value: 'best', group: 'bike', gap: 'none', exclude: true };
  const options = tableOptions(host, state, { values: VALUES, gaps: GAPS });
  return {
    render(frame) {
      options.update(frame);
      const table = part(host.wrap('bestSectorsWrap'), 'bestSectorsTable', 'table', { class: 'vt' });
      const gapMode = state.gap === 'ref';
      const model = bestSectorsTable(frame.view, options.numbers(frame), {
        percent: frame.percent, exclude: state.exclude, value: state.value, group: state.group,
        reference: gapMode ? frame.reference : null, national: frame.national,
      });
      const columns = [...Array.from({ length: model.sectors }, (_, s) => t(HEADS[state.value], { n: s + 1 })), t('vw_bs_col_theo')];
      const head = el('thead', {}, el('tr', {}, el('th', { text: t('vw_col_bike') }), columns.map((text) => el('th', { text }))));
      const body = el('tbody', {}, model.rows.map((row) => {
        const values = [...row.values, row.theoretical];
        return el('tr', { class: row.isReference ? 'bs-ref' : null }, nameCell(row), values.map((ms, c) => {
          const best = ms !== null && ms === model.best[c];
          const gap = gapMode && !row.isReference ? row.gaps?.[c] ?? null : null;
          const text = ms === null ? NO_VALUE : gapMode && !row.isReference ? (gap === null ? NO_VALUE : signedSeconds(gap)) : timeText(ms);
          return el('td', { class: ['vw-num', best ? 'bs-best' : null, gap === null ? null : gapClass(gap < 0, gap > 0)], text });
        }));
      }));
      table.replaceChildren(head, body);
    },
  };
}

registerView({
  id: 'bestsectors', tab: 'vw_tab_bestsectors', surface: 'bestSectorsWrap', needsBikes: false, national: true, create: createBestSectors,
});
