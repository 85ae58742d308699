// The theme switch: `setTheme` ("qiro" or "light", the settings dialog's two buttons).
// The choice lives in core/theme.js; this feature marks the active button, whichever
// way the theme changed.
import { onReady } from '../core/dom.js';
import { reportProblem } from '../core/problems.js';
import { registerHandlers } from '../core/registry.js';
import { currentTheme, onTheme, setTheme as chooseTheme } from '../core/theme.js';

const THEME_BUTTONS = { qiro: 'themeDarkBtn', light: 'themeLightBtn' };

function markButtons() {
  const theme = currentTheme();
  for (const [name, id] of Object.entries(THEME_BUTTONS)) document.getElementById(id)?.classList.toggle('on', name === theme);
}

function setTheme(name) {
  if (!chooseTheme(name)) {
    reportProblem('theme', `Thème inconnu : ${name}`);
    return;
  }
  markButtons();
}

registerHandlers({ setTheme });
onTheme(markButtons);
onReady(markButtons);
