// Which window this page runs in. The main window opens the page as it is; a
// secondary window (a detached panel, the TV mode, the mirror) is opened on
// "ewc_dashboard.html?window=<label>" with its label "w_…". Only the main window
// writes what the program keeps for itself and tells the user about start-up
// problems; secondary windows share the storage and follow it.
const SECONDARY = /^w_[A-Za-z0-9_-]{1,60}$/;

export function windowLabel(search = globalThis.location?.search ?? '') {
  let label = null;
  try {
    label = new URLSearchParams(search).get('window');
  } catch {
    label = null;
  }
  return label && SECONDARY.test(label) ? label : 'main';
}

export function isMainWindow() {
  return windowLabel() === 'main';
}

// A detached panel's window (body class widget-mode): the panel fills it and the rest of
// the page (workspaces, tower, views) stays hidden for good, so that rest draws nothing.
export function showsPanelAlone() {
  return Boolean(globalThis.document?.body?.classList.contains('widget-mode'));
}
