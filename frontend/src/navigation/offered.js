// Whether a control is offered to the user right now: the keyboard, the command palette
// and the tutorial act only on what the user could click. A control is offered when it
// is enabled, neither it nor a parent is hidden, no feature left it unserved (a ⋯ menu
// entry whose action no feature registers), and it is drawn and not covered by the
// welcome screen or a workspace layer. The ⋯ menu's entries count as offered while the
// menu is closed: the menu is how they are reached.
import { isServed } from '../core/registry.js';

function hiddenByParents(element) {
  for (let node = element; node; node = node.parentElement) if (node.hidden) return true;
  return false;
}

// The welcome screen lies over the shell and the workspaces; the other workspaces lie
// over the race workspace's shell.
function covered(element) {
  const body = document.body.classList;
  const home = body.contains('wel-home');
  if (element.closest('#welcomeOverlay')) return !home;
  if (element.closest('.space')) return home;
  if (!element.closest('.shell')) return false;
  return home || [...body].some((name) => name.startsWith('space-'));
}

export function isOffered(element) {
  if (!(element instanceof HTMLElement) || !element.isConnected) return false;
  if (element.disabled || hiddenByParents(element) || !isServed(element)) return false;
  if (element.closest('#moreMenu')) return true;
  if (!element.getClientRects().length) return false;
  return !covered(element);
}
