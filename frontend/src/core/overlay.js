// The one popover and dialog manager: a stack of open overlays. A dialog opens
// above the dialogs already open (the Reset UI confirmation above the settings, a
// stock dialog above another); a popover (an overlay opened with an anchor: a menu,
// the notification centre) is transient and closes when anything else opens.
// Escape closes only the top overlay. A click outside a popover and its anchor
// closes it; a dialog is closed by a click on its backdrop only when its markup
// names a closing handler in data-close (read by overlayClose in the dispatcher).
// Focus goes back to what had it when the overlay opened. Owners pass onClose to
// tidy up whatever the overlay showed, whoever closed it.
import { describeError, reportProblem } from './problems.js';

const stack = []; // { element, anchor, onClose, inlineHidden, opener, zIndex }

function entryOf(element) {
  return stack.find((entry) => entry.element === element) ?? null;
}

function isPopover(entry) {
  return entry.anchor !== null;
}

function numericZ(element) {
  const value = Number.parseInt(getComputedStyle(element).zIndex, 10);
  return Number.isFinite(value) ? value : 0;
}

function show(element) {
  element.classList.add('open');
  // A few overlays are hidden in the markup by an inline display, not a class.
  const inlineHidden = element.style.display === 'none';
  if (inlineHidden) element.style.display = '';
  return inlineHidden;
}

// Overlays of one kind share one z-index; one opened above another must be drawn above.
function raiseAbove(element, below) {
  const previous = element.style.zIndex;
  if (below && numericZ(element) <= numericZ(below.element)) {
    element.style.zIndex = String(numericZ(below.element) + 1);
  }
  return previous;
}

function focusBack(entry) {
  const opener = entry.opener;
  const active = document.activeElement;
  // Only when the focus is lost with the overlay (or was never moved elsewhere).
  const lost = !active || active === document.body || entry.element.contains(active);
  if (lost && opener?.isConnected && typeof opener.focus === 'function') opener.focus({ preventScroll: true });
}

function closeEntry(entry, reason) {
  const index = stack.indexOf(entry);
  if (index < 0) return;
  stack.splice(index, 1);
  entry.element.classList.remove('open');
  if (entry.inlineHidden) entry.element.style.display = 'none';
  entry.element.style.zIndex = entry.zIndex;
  focusBack(entry);
  if (entry.onClose) {
    try {
      entry.onClose(reason);
    } catch (error) {
      reportProblem('overlay', `Fermeture : ${describeError(error)}`, { loud: true });
    }
  }
}

function closePopovers(reason, keep = null) {
  for (let i = stack.length - 1; i >= 0; i -= 1) {
    const entry = stack[i];
    if (isPopover(entry) && !entry.element.contains(keep)) closeEntry(entry, reason);
  }
}

export function openOverlay(element, { anchor = null, onClose = null } = {}) {
  if (!element || entryOf(element)) return;
  // Opening anything ends the transient popovers, except one holding the new overlay.
  closePopovers('close', element);
  const opener = document.activeElement instanceof HTMLElement && document.activeElement !== document.body
    ? document.activeElement : anchor;
  const below = stack.at(-1) ?? null;
  const inlineHidden = show(element);
  const zIndex = raiseAbove(element, below);
  stack.push({ element, anchor, onClose, inlineHidden, opener, zIndex });
}

// Closes that overlay (the top one when none is named); gives false when it was not open.
export function closeOverlay(element = stack.at(-1)?.element, reason = 'close') {
  const entry = element ? entryOf(element) : null;
  if (!entry) return false;
  closeEntry(entry, reason);
  return true;
}

// Gives true when the overlay is open afterwards.
export function toggleOverlay(element, options) {
  if (entryOf(element)) {
    closeOverlay(element, 'toggle');
    return false;
  }
  openOverlay(element, options);
  return true;
}

// The top overlay, or null.
export function openOverlayElement() {
  return stack.at(-1)?.element ?? null;
}

export function isOverlayOpen(element) {
  return entryOf(element) !== null;
}

// The open overlays, bottom first.
export function openOverlays() {
  return stack.map((entry) => entry.element);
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
    for (let i = stack.length - 1; i >= 0; i -= 1) {
      const entry = stack[i];
      if (!entry || !isPopover(entry)) break;
      if (inside(event.target, entry.element) || inside(event.target, entry.anchor)) break;
      closeEntry(entry, 'outside');
    }
  }, true);
  // A handler that took Escape for itself (the command palette's key handler) calls
  // preventDefault; the press then closes nothing more.
  win.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !stack.length || event.defaultPrevented) return;
    // One overlay per press: later listeners must not close something of theirs too.
    event.stopImmediatePropagation();
    closeEntry(stack.at(-1), 'escape');
  });
}
