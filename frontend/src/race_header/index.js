// The race header of the top bar: the session's name, the flag chip, "Écoulé",
// "Restant" and the leader's lap, from the race state whatever its source. While a
// running source drives the session clock (live timing, a replay) the two clocks move
// every second with it; otherwise they show what the session's header holds.
import { byId, onReady, setText } from '../core/dom.js';
import { raceState } from '../core/race_state.js';
import { onSessionClockChange, sessionClockKind, sessionClocks } from '../core/session_clock.js';
import { raceFlagState } from '../logic/track_flags.js';

const TICK_MS = 1000;
const FLAG_COLOURS = { green: 'var(--go)', sc: 'var(--warn)', fcy: 'var(--warn)', red: 'var(--danger)', chequered: 'var(--ink)' };

function showClocks() {
  const { elapsed, remaining } = sessionClocks(raceState.snapshot());
  setText(byId('elapsed'), elapsed ?? '--:--:--');
  setText(byId('remaining'), remaining ?? '--:--:--');
}

function showHeader() {
  const race = raceState.snapshot().race ?? {};
  const name = byId('raceName');
  if (name) {
    setText(name, race.name || race.event_name || '—');
    name.title = [race.event_name, race.name].filter(Boolean).join(' · ');
  }
  setText(byId('leaderLap'), Number.isInteger(race.leaderLap) ? race.leaderLap : '—');
  const state = raceFlagState(race);
  setText(byId('flagtxt'), typeof race.flag === 'string' && race.flag.trim() ? race.flag.trim().toUpperCase() : '—');
  const dot = byId('flagdot');
  if (dot) dot.style.background = FLAG_COLOURS[state] ?? '';
  byId('flagchip')?.classList.toggle('crit-flag', state === 'red');
  showClocks();
}

let ticker = null;
function follow(kind) {
  if (kind && ticker === null) ticker = setInterval(showClocks, TICK_MS);
  if (!kind && ticker !== null) {
    clearInterval(ticker);
    ticker = null;
  }
  showClocks();
}

raceState.subscribe(showHeader);
onSessionClockChange(follow);
onReady(() => {
  showHeader();
  follow(sessionClockKind());
});
