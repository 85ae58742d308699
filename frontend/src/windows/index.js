// The secondary windows: a floating panel detached into a window of its own
// ("w_<panel>", the page in widget mode showing that panel alone), TV mode on another
// screen ("w_tv", Glance read-only in large format) and the mirror ("w_mirror", the
// whole application fed by the main window, with its badge). One window per label: asking
// again brings the open one forward. Each opens at its own size: a panel's window at
// the panel's, the mirror at the main window's size and minimum. They live until the
// user closes them or the main window closes (the program then closes them all).
import { isNativeAvailable, plugin } from '../core/bridge.js';
import { byId, onReady } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { describeError, reportProblem } from '../core/problems.js';
import { registerHandlers } from '../core/registry.js';
import { showToast } from '../core/toast.js';
import { isMainWindow, windowLabel } from '../core/window_kind.js';
import { PANEL_IDS, panelById } from '../logic/panel_layout.js';
import { closePanel } from '../panels/index.js';
import { adoptWindow } from './feed.js';

const TV = 'w_tv';
const MIRROR = 'w_mirror';
// The main window's minimum (its configuration's), which the mirror keeps too.
const MAIN_MIN = { width: 1200, height: 700 };
const PAGE = 'ewc_dashboard.html';

const TITLES = { intFloat: 'Intervalles', mapFloat: 'Carte', paceFloat: 'Rythme', fuelFloat: 'Essence', journalFloat: 'Journal' };

// What this window is: 'main', 'tv', 'mirror', or the id of the panel it shows.
export function windowRole(label = windowLabel()) {
  if (label === 'main') return 'main';
  if (label === TV) return 'tv';
  if (label === MIRROR) return 'mirror';
  const panel = label.slice(2);
  return PANEL_IDS.includes(panel) ? panel : 'mirror';
}

async function openWindow(label, options) {
  try {
    const answer = await plugin('webview', 'create_webview_window', {
      options: { label, url: `${PAGE}?window=${label}`, ...options },
    });
    adoptWindow(label);
    if (answer?.existing) await plugin('window', 'set_focus', { label }).catch(() => {});
    return true;
  } catch (error) {
    reportProblem('windows', `Fenêtre ${label} : ${describeError(error)}`);
    showToast({ title: t('win_open_failed'), message: describeError(error), kind: 'error' });
    return false;
  }
}

async function detachFloat(name) {
  if (!isMainWindow()) return;
  if (name === 'tv') {
    await openWindow(TV, { title: 'Qiro Vantor — TV', width: 1280, height: 720 });
    return;
  }
  const panel = panelById(name);
  if (!panel) return;
  const [width, height] = panel.window;
  const opened = await openWindow(`w_${name}`, {
    title: `Qiro Vantor — ${TITLES[name] ?? name}`, width, height, minWidth: panel.minWidth, minHeight: panel.minHeight,
  });
  // The panel lives in its window now.
  if (opened) closePanel(name);
}

function openSecondWindow() {
  if (!isMainWindow()) return;
  const width = Math.max(MAIN_MIN.width, window.outerWidth || window.innerWidth);
  const height = Math.max(MAIN_MIN.height, window.outerHeight || window.innerHeight);
  return openWindow(MIRROR, {
    title: 'Qiro Vantor — 2e écran', width, height, minWidth: MAIN_MIN.width, minHeight: MAIN_MIN.height,
  });
}

registerHandlers({ detachFloat, openSecondWindow });

onReady(() => {
  const role = windowRole();
  if (role === 'mirror') document.body.classList.add('mirror-mode');
  // The detach buttons, TV mode and the mirror only in the main window of the program.
  if (isNativeAvailable() && role === 'main') {
    for (const button of document.querySelectorAll('.det-btn')) button.hidden = false;
    for (const id of ['tvDetachBtn', 'secondWindowBtn']) {
      const button = byId(id);
      if (button) button.hidden = false;
    }
  }
});
