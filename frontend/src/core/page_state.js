// The state beside the race: what the user selected, the filters of the
// standings and the settings. Features own their keys; each store notifies once
// per frame like the race state.
import { createStore } from './store.js';

export const selection = createStore('selection', { bikes: [] });
export const filters = createStore('filters', {});
export const settings = createStore('settings', {});
