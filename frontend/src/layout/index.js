// The race workspace's layout: the shell's two columns side by side or stacked.
import { registerHandlers } from '../core/registry.js';

function toggleVStack() {
  const shell = document.querySelector('.shell');
  if (!shell) return;
  const stacked = shell.classList.toggle('vstack');
  document.getElementById('vstackBtn')?.classList.toggle('on', stacked);
}

registerHandlers({ toggleVStack });
