// The welcome screen: shown while no session is loaded (body class wel-home),
// gone as soon as a source loads one.
import { raceState } from '../core/race_state.js';

export function showWelcome() {
  document.body.classList.add('wel-home');
}

export function hideWelcome() {
  document.body.classList.remove('wel-home');
}

if (raceState.feed() === null) showWelcome();
raceState.subscribe((snapshot, feed) => {
  if (feed !== null) hideWelcome();
});
