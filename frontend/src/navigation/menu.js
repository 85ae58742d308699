// The "⋯" menu: a popover under its button, opened by a capture-phase click so that it
// behaves with the overlay stack (a click outside closes it, anything else opening
// closes it). Every entry does what it names: an entry whose action no feature of this
// version registers is hidden rather than offered as a button that does nothing, and
// shows by itself once a feature registers it (the check runs at each opening). A click
// on an entry closes the menu before its action runs, so a dialog it opens is the top
// overlay. "Effacer les séances chargées" shows in the workspaces that read the loaded
// stack (scouting, qualifying, comparison).
import { byId } from '../core/dom.js';
import { closeOverlay, isOverlayOpen, toggleOverlay } from '../core/overlay.js';
import { isServed, registerHandlers } from '../core/registry.js';

const STACK_SPACES = ['space-scouting', 'space-qualif', 'space-compare'];

function entries(menu) {
  return [...menu.querySelectorAll('.mm-item')];
}

// Hides the entries no feature serves; the heads of groups left empty go too.
export function markServed(menu = byId('moreMenu')) {
  if (!menu) return;
  for (const entry of entries(menu)) entry.classList.toggle('mm-unserved', !isServed(entry));
  const clear = byId('scoutClearTop');
  if (clear) clear.hidden = !STACK_SPACES.some((name) => document.body.classList.contains(name));
  let head = null;
  let shown = 0;
  const closeGroup = () => {
    if (head) head.classList.toggle('mm-unserved', shown === 0);
  };
  for (const child of menu.children) {
    if (child.classList.contains('mm-head') || child.classList.contains('mm-sep')) {
      closeGroup();
      head = child.classList.contains('mm-head') ? child : null;
      shown = 0;
    } else if (child.classList.contains('mm-item') && !child.hidden && !child.classList.contains('mm-unserved')) {
      shown += 1;
    }
  }
  closeGroup();
  // The role profiles fill the foot of the menu; without any, its separator goes too.
  const separator = menu.querySelector('.mm-sep');
  if (separator) separator.classList.toggle('mm-unserved', !byId('profilesSection')?.childElementCount);
}

function toggleMoreMenu() {
  const menu = byId('moreMenu');
  if (!menu) return;
  if (!isOverlayOpen(menu)) markServed(menu);
  toggleOverlay(menu, { anchor: byId('moreBtn') });
}

export function closeMoreMenu() {
  const menu = byId('moreMenu');
  if (menu) closeOverlay(menu);
}

export function installMenu() {
  const menu = byId('moreMenu');
  if (!menu) return;
  // Bubbling on the menu runs before the document's dispatcher: the menu is closed
  // before the entry's action opens anything.
  menu.addEventListener('click', (event) => {
    const entry = event.target instanceof Element ? event.target.closest('.mm-item') : null;
    if (entry && menu.contains(entry)) closeMoreMenu();
  });
  registerHandlers({ toggleMoreMenu });
}
