// The order of the analysis tabs. A saved order comes from an older or newer edition,
// another workstation or a role profile, so it may name views this page does not have
// and lack views it has: the unknown ones are dropped and the missing ones appended, in
// their default order, so every view keeps exactly one tab.

export const VIEW_ID = /^[a-z][a-z0-9_-]{0,31}$/;
export const MAX_SAVED_VIEWS = 64;

// A stored order as the settings registry accepts it: distinct view ids, or undefined.
export function validViewOrder(value) {
  if (!Array.isArray(value) || value.length > MAX_SAVED_VIEWS) return undefined;
  if (!value.every((id) => typeof id === 'string' && VIEW_ID.test(id))) return undefined;
  return [...new Set(value)];
}

// saved: the stored ids; known: the views there are, in their default order.
export function tabOrder(saved, known) {
  const present = new Set(known);
  const order = [];
  for (const id of Array.isArray(saved) ? saved : []) {
    if (present.has(id) && !order.includes(id)) order.push(id);
  }
  for (const id of known) if (!order.includes(id)) order.push(id);
  return order;
}

// The tabs offered: all of them, or with a national series' session only the views
// that series' data can fill. The order itself is left as it is.
export function offeredTabs(order, isOffered) {
  return order.filter((id) => isOffered(id));
}

// The order after a tab was dropped just before `next` (null: at the end of the bar).
// The tabs the bar hides (a national series' session) keep their places around it.
export function droppedBefore(order, id, next) {
  if (!order.includes(id) || id === next) return order;
  const rest = order.filter((item) => item !== id);
  const at = next === null ? -1 : rest.indexOf(next);
  rest.splice(at < 0 ? rest.length : at, 0, id);
  return rest;
}
