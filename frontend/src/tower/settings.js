// The tower's column layout (order, visibility, width of each column): saved as the
// user arranges it, carried by the configuration export and the role profiles, reset
// by "Reset UI". A stored layout is read leniently (logic/tower_columns.js), so a
// layout from another edition still gives a whole table.
import { defineSetting } from '../core/settings.js';
import { normaliseLayout, standardLayout } from '../logic/tower_columns.js';

export const towerColumns = defineSetting('towerColumns', {
  default: standardLayout(),
  kind: 'layout',
  inProfile: true,
  validate: normaliseLayout,
});
