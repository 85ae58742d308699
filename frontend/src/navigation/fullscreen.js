// Full screen is the window's own, not the web view's element full screen: while an
// element is shown full screen the web view takes Escape, "f" and "F" for itself, so the
// page could neither close its palette nor type an "f" in a field. Inside the program
// the page asks the window plugin (`set_fullscreen`) and follows the window's state
// (`is_fullscreen`) whenever the window changes size, so a full screen left with the
// window manager's own key shows too. In a plain browser the page uses the browser's
// full screen instead.
import { isNativeAvailable, plugin } from '../core/bridge.js';
import { byId } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { describeError, reportProblem } from '../core/problems.js';
import { registerHandlers } from '../core/registry.js';
import { showToast } from '../core/toast.js';

let shown = false;

async function readState() {
  if (!isNativeAvailable()) return Boolean(document.fullscreenElement);
  return (await plugin('window', 'is_fullscreen')) === true;
}

function show(state) {
  shown = state;
  const button = byId('fsBtn');
  if (button) {
    button.classList.toggle('on', state);
    button.setAttribute('aria-pressed', String(state));
  }
}

// The window's state, read again. A failed read keeps what is shown: the button's look
// is all that depends on it, and the next toggle reads again.
export async function followWindowState() {
  try {
    show(await readState());
  } catch {
    // Nothing to tell the user: the window did not change.
  }
  return shown;
}

async function toggleFullscreen() {
  try {
    const wanted = !(await readState());
    if (isNativeAvailable()) {
      await plugin('window', 'set_fullscreen', { fullscreen: wanted });
      // The window changes state a moment later; its resize brings the new state in.
    } else if (wanted) {
      await document.documentElement.requestFullscreen();
    } else {
      await document.exitFullscreen();
    }
  } catch (error) {
    const message = describeError(error);
    reportProblem('fullscreen', `${t('nav_fs_failed')} : ${message}`);
    showToast({ title: t('nav_fs_failed'), message, kind: 'error' });
  }
  return followWindowState();
}

export function installFullscreen() {
  let pending = null;
  // A burst of resizes while the window grows asks once.
  window.addEventListener('resize', () => {
    clearTimeout(pending);
    pending = setTimeout(followWindowState, 60);
  });
  document.addEventListener('fullscreenchange', followWindowState);
  followWindowState();
  registerHandlers({ toggleFullscreen });
}
