// The one popover and dialog manager: at most one overlay is open; opening another
// closes the first; a click outside it (or outside the button that opened it)
// and the Escape key close it. Owners pass onClose to tidy up whatever the
// overlay showed, whoever closed it.
import { describeError, reportProblem } from './problems.js';

let current = null; // { element, anchor, onClose, inlineHidden }

function shown(element) {
  element.classList.add('open');
  // A few overlays are hidden in the markup by an inline display, not a class.
  const inlineHidden = element.style.display === 'none';
  if (inlineHidden) element.style.display = '';
  return inlineHidden;
}

export function openOverlay(element, { anchor = null, onClose = null } = {}) {
  if (!element) return;
  if (current?.element === element) return;
  closeOverlay();
  const inlineHidden = shown(element);
  current = { element, anchor, onClose, inlineHidden };
}

export function closeOverlay(element = current?.element, reason = 'close') {
  if (!current || !element || current.element !== element) return false;
  const closing = current;
  current = null;
  closing.element.classList.remove('open');
  if (closing.inlineHidden) closing.element.style.display = 'none';
  if (closing.onClose) {
    try {
      closing.onClose(reason);
    } catch (error) {
      reportProblem('overlay', `Fermeture : ${describeError(error)}`, { loud: true });
    }
  }
  return true;
}

// Gives true when the overlay is open afterwards.
export function toggleOverlay(element, options) {
  if (current?.element === element) {
    closeOverlay(element, 'toggle');
    return false;
  }
  openOverlay(element, options);
  return true;
}

export function openOverlayElement() {
  return current?.element ?? null;
}

function inside(node, container) {
  return Boolean(container && node instanceof Node && container.contains(node));
}

const installed = new WeakSet();

// Listens on the window in the capture phase, so the decision is taken on the
// state before the click: a toggle button's own click is left to its handler, and
// a menu entry that opens a dialog is not mistaken for a click outside.
export function installOverlayManager(win = window) {
  if (installed.has(win)) return;
  installed.add(win);
  win.addEventListener('click', (event) => {
    if (!current) return;
    if (inside(event.target, current.element) || inside(event.target, current.anchor)) return;
    closeOverlay(current.element, 'outside');
  }, true);
  win.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !current) return;
    closeOverlay(current.element, 'escape');
  });
}
