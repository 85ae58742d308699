// The page's layout: the workspaces and the race workspace's two columns, side by side
// or stacked.
import { byId } from '../core/dom.js';
import { registerHandlers } from '../core/registry.js';
import { hideWelcome } from '../welcome/index.js';

export const SPACES = Object.freeze(['course', 'dash', 'stock', 'scouting', 'qualif', 'compare']);
const BUTTONS = { course: 'spaceBtnCourse', dash: 'spaceBtnDash', stock: 'spaceBtnStock' };

function toggleVStack() {
  const shell = document.querySelector('.shell');
  if (!shell) return;
  const stacked = shell.classList.toggle('vstack');
  byId('vstackBtn')?.classList.toggle('on', stacked);
}

// Exactly one space-… body class (none for the race workspace) and the matching top-bar
// button lit. A workspace opened from the welcome screen ends it, rather than opening
// under it out of sight.
function switchSpace(space) {
  if (!SPACES.includes(space)) return;
  for (const name of SPACES) document.body.classList.toggle(`space-${name}`, name === space && name !== 'course');
  for (const [name, id] of Object.entries(BUTTONS)) byId(id)?.classList.toggle('on', name === space);
  hideWelcome();
}

registerHandlers({ toggleVStack, switchSpace });
