// The state beside the race: what the user selected and the filters of the
// standings. What is kept between runs lives in core/settings.js instead. Features
// own their keys; each store notifies once per frame like the race state.
import { createStore } from './store.js';

export const selection = createStore('selection', { bikes: [] });
export const filters = createStore('filters', {});
