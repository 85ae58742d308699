// The one owner of the page's keyboard shortcuts (the table is logic/shortcuts.js): H,
// L, R, F, G, "/" and Ctrl+K act through the control they stand for, exactly as a click
// on it would, and only while it is offered (visible, enabled, its action served). No
// shortcut acts while the user types in a field, while the terms gate is up, behind an
// open dialog, or, for H, L and R, in a secondary window (they drive the main window's
// session). Escape belongs to the overlay stack first (it closes only the top overlay);
// with no overlay open it goes to the features that asked for it (the tutorial).
// F1 never reaches the page: the program opens the help itself.
import { byId } from '../core/dom.js';
import { gateIsUp } from '../core/gate.js';
import { openOverlays } from '../core/overlay.js';
import { callHandler } from '../core/registry.js';
import { isMainWindow } from '../core/window_kind.js';
import { isTypingTarget, shortcutOf } from '../logic/shortcuts.js';
import { isOffered } from './offered.js';

const escapeHandlers = [];

// handler() gives true when it used the Escape press.
export function onEscape(handler) {
  escapeHandlers.push(handler);
}

// A dialog (an overlay without an anchor) covers the page; an open popover does not.
function dialogOpen() {
  return openOverlays().some((element) => element.classList.contains('modal-overlay'));
}

function pressEscape(event) {
  if (event.defaultPrevented || openOverlays().length) return;
  for (const handler of escapeHandlers) {
    if (handler()) {
      event.preventDefault();
      return;
    }
  }
}

export function onKey(event) {
  if (event.key === 'Escape') {
    pressEscape(event);
    return;
  }
  const shortcut = shortcutOf(event);
  if (!shortcut || event.defaultPrevented) return;
  if (isTypingTarget(event.target) || gateIsUp() || dialogOpen()) return;
  if (shortcut.mainOnly && !isMainWindow()) return;
  // A detached panel's window has no top bar: F alone works there, on the window itself.
  if (document.body.classList.contains('widget-mode')) {
    if (shortcut.key !== 'f') return;
    event.preventDefault();
    callHandler('toggleFullscreen');
    return;
  }
  const control = byId(shortcut.button ?? shortcut.focus);
  if (!isOffered(control)) return;
  event.preventDefault();
  if (shortcut.focus) control.focus();
  else control.click();
}

export function installKeyboard(doc = document) {
  doc.addEventListener('keydown', onKey);
}
