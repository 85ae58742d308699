// Which panels are open, for the modules that draw them: they draw only while open.
import { byId } from '../core/dom.js';

const openListeners = new Set();

// listener(id, open) when a panel opens or closes.
export function onPanelOpen(listener) {
  openListeners.add(listener);
}

export function tellPanelOpen(id, open) {
  for (const listener of openListeners) listener(id, open);
}

export function isPanelOpen(id) {
  return byId(id)?.classList.contains('open') ?? false;
}
