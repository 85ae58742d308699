// The analysis views. Each view registers itself here from its own module; the tab bar,
// the F1 help, the role profiles (the tab order) and later the floating panels and the
// dashboard widgets find the views through this registry and nowhere else.
//
//   registerView({
//     id: 'pace',                 the tab's data-v, lower case
//     tab: 'vw_tab_pace',         text key of the tab's label
//     help: [fr, en],             the help chapter F1 opens while the view is on screen
//     surface: 'chart',           'chart' (the chart canvas) or the id of its container
//     needsBikes: true,           shows the empty state while no bike is selected
//     national: false,            offered with a national series' session
//     create(host) => ({ render(frame), surface?(), release?() }),
//   })
//
// create() is called once per place the view is shown (the analysis column, a panel,
// a widget); it builds the view's options into host.options and keeps its option
// values in the instance, so they survive tab switches. render(frame) draws the data of
// the frame into the host; it is called only while the view is on screen.
import { defineSetting } from '../core/settings.js';
import { VIEW_ID, tabOrder, validViewOrder } from '../logic/view_order.js';

// The chapter of the help that describes the analysis tabs.
export const VIEWS_HELP = Object.freeze(['11-8-les-vues-onglets-d-analyse.html', '11-8-views-analysis-tabs.html']);

const views = new Map();
const listeners = new Set();

// The tab order as the user dragged it or a profile set it; [] until then.
export const viewOrderSetting = defineSetting('viewOrder', {
  default: [], kind: 'layout', inProfile: true, validate: validViewOrder,
});

export function registerView(definition) {
  const { id, create } = definition ?? {};
  if (typeof id !== 'string' || !VIEW_ID.test(id) || typeof create !== 'function') {
    throw new TypeError(`Vue refusée : ${String(id)}`);
  }
  if (views.has(id)) throw new TypeError(`Vue ${id} déjà enregistrée`);
  views.set(id, Object.freeze({
    surface: 'chart', needsBikes: true, national: false, help: VIEWS_HELP, tab: null, ...definition,
  }));
  for (const listener of listeners) listener(id);
}

export function getView(id) {
  return views.get(id) ?? null;
}

export function viewIds() {
  return [...views.keys()];
}

// listener(id) when a view registers after the caller looked (a feature loaded later).
export function onViewRegistered(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// The effective order: the saved one without unknown ids, the missing views appended in
// `defaultOrder` (the page's own tab order), then in the order they registered.
export function currentTabOrder(defaultOrder = []) {
  const known = [...defaultOrder.filter((id) => views.has(id)), ...viewIds().filter((id) => !defaultOrder.includes(id))];
  return tabOrder(viewOrderSetting.get(), known);
}

export function saveTabOrder(order) {
  return viewOrderSetting.set(order.filter((id) => views.has(id)));
}

// The help page of a view, [fr, en]; the analysis chapter for an unknown id.
export function helpPageOf(id) {
  return views.get(id)?.help ?? VIEWS_HELP;
}
