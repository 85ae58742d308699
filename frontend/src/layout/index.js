// The page's layout: the workspaces and the race workspace's two columns, side by side
// or stacked. The active workspace is stored and comes back at the next start, beneath
// the welcome screen: the race, dashboard and stock workspaces; the scouting,
// qualifying and comparison workspaces read the files loaded in this run, so after a
// restart (their stack empty) the race workspace opens instead.
import { byId, onReady } from '../core/dom.js';
import { isServed, registerHandlers } from '../core/registry.js';
import { defineSetting, validators } from '../core/settings.js';
import { isMainWindow } from '../core/window_kind.js';
import { hideWelcome } from '../welcome/index.js';

export const SPACES = Object.freeze(['course', 'dash', 'stock', 'scouting', 'qualif', 'compare']);
const BUTTONS = { course: 'spaceBtnCourse', dash: 'spaceBtnDash', stock: 'spaceBtnStock' };
const RESTORED = new Set(['course', 'dash', 'stock']);

export const workspace = defineSetting('workspace', {
  default: 'course', validate: validators.oneOf(...SPACES), kind: 'layout', inProfile: true,
});

function toggleVStack() {
  const shell = document.querySelector('.shell');
  if (!shell) return;
  const stacked = shell.classList.toggle('vstack');
  byId('vstackBtn')?.classList.toggle('on', stacked);
}

// Exactly one space-… body class (none for the race workspace) and the matching top-bar
// button lit.
function showSpace(space) {
  for (const name of SPACES) document.body.classList.toggle(`space-${name}`, name === space && name !== 'course');
  for (const [name, id] of Object.entries(BUTTONS)) byId(id)?.classList.toggle('on', name === space);
}

export function activeSpace() {
  return SPACES.find((name) => name !== 'course' && document.body.classList.contains(`space-${name}`)) ?? 'course';
}

// A feature may hold some workspaces back (a national series' session offers only the
// race workspace): rule(space) gives the workspace to show instead, or the one asked.
const rules = [];
export function restrictSpaces(rule) {
  rules.push(rule);
}

// A workspace opened from the welcome screen ends it, rather than opening under it out
// of sight. Only the main window stores the choice: a mirror follows its own.
function switchSpace(wanted) {
  const space = rules.reduce((chosen, rule) => rule(chosen) ?? chosen, wanted);
  if (!SPACES.includes(space)) return;
  showSpace(space);
  hideWelcome();
  if (isMainWindow()) workspace.set(space);
}

// The dashboard's toolbar offers only the buttons whose action a feature registers.
function hideUnservedTools() {
  for (const button of document.querySelectorAll('#spaceDash .dash-toolbar button')) {
    if (!isServed(button)) button.hidden = true;
  }
}

registerHandlers({ toggleVStack, switchSpace });
onReady(hideUnservedTools);
const stored = workspace.get();
showSpace(RESTORED.has(stored) ? stored : 'course');
