// What the sectors and top-speed tables share: their options row (value, group, gap,
// reference, the clean-lap box, "＋ Toutes les motos", the category buttons) and the
// first cell of a row (the bike's colour dot, its number, team or rider).
import { el } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { bikeColourToken } from '../logic/bike_colours.js';
import { bikeOf } from '../logic/view_data.js';
import { allBikesButton, categoryFilter, checkbox, choice, referenceSelect } from './controls.js';

export const GROUPS = [['bike', 'vw_by_bike'], ['rider', 'vw_by_rider']];

// state: {value, group, gap, exclude}, changed by the controls. Gives update(frame), to
// call as the view draws, and numbers(frame): the selected bikes of the chosen classes.
export function tableOptions(host, state, { values, gaps }) {
  const reference = referenceSelect();
  const addAll = allBikesButton();
  const categories = categoryFilter(() => host.refresh());
  const set = (key) => (value) => {
    state[key] = value;
    host.refresh();
  };
  host.options.append(
    choice('vw_value', values, state.value, set('value')),
    choice('vw_group', GROUPS, state.group, set('group')),
    choice('vw_gap', gaps, state.gap, set('gap')),
    reference.node,
    checkbox('vw_exclude', state.exclude, set('exclude')),
    addAll.node,
    categories.node,
  );
  return {
    update(frame) {
      reference.update(frame);
      addAll.update(frame);
      categories.update(frame);
    },
    numbers(frame) {
      return frame.bikes.filter((number) => {
        const bike = bikeOf(frame.view, number);
        return bike !== null && categories.passes(bike);
      });
    },
  };
}

export function nameCell(row) {
  const who = row.di === null ? row.team : row.name || t('vw_rider_n', { n: row.di });
  return el('td', {}, el('i', { class: 'vw-dot', style: { background: `var(${bikeColourToken(row.number)})` } }),
    el('b', { text: `#${row.number}` }), ` ${who}`);
}

// The class of a gap cell: green where better than the reference, red where worse.
export function gapClass(better, worse) {
  if (better) return 'bs-gpos';
  return worse ? 'bs-gneg' : null;
}
