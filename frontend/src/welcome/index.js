// The welcome screen follows the session, not individual writes: shown while no session
// is loaded (body class wel-home), gone when a session starts (a load), back on goHome
// without closing anything, and back when the session is cleared. The polls of a
// session shown behind it never hide it again; opening a workspace from it ends it.
// Going home also closes what lies open over the page (the palette, a menu) and tells
// the features that end something there (the demonstration is not kept: it is started
// again from its buttons).
import { closeOverlay, openOverlays } from '../core/overlay.js';
import { raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';

export function showWelcome() {
  document.body.classList.add('wel-home');
}

export function hideWelcome() {
  document.body.classList.remove('wel-home');
}

let seenSession = raceState.session();
if (seenSession === 0) showWelcome();
raceState.subscribe((view, feed, session) => {
  if (session === seenSession) return;
  seenSession = session;
  if (session === 0) showWelcome();
  else hideWelcome();
});

const homeListeners = [];

export function onGoHome(listener) {
  homeListeners.push(listener);
}

function goHome() {
  for (const element of openOverlays().reverse()) closeOverlay(element);
  showWelcome();
  for (const listener of homeListeners) listener();
}

registerHandlers({ goHome });
