// The one vocabulary of track-flag states. The timings write the flag in their own
// words; live timing, the tower, the alerts and the replay read it through here.
//   green      racing
//   sc         Safety Car
//   fcy        full-course yellow (also "code 60")
//   red        red flag: the session is stopped and may restart
//   chequered  finished; the timing's "STOP" with no time remaining is the end too
//   ''         unknown: nothing reported yet, or a word we do not know
export const FLAG_STATES = Object.freeze(['green', 'sc', 'fcy', 'red', 'chequered', '']);

const WORDS = new Map(Object.entries({
  GREEN: 'green', 'GREEN FLAG': 'green', GF: 'green', GO: 'green', VERT: 'green', RUNNING: 'green',
  SC: 'sc', 'SAFETY CAR': 'sc', SAFETY_CAR: 'sc', SAFETYCAR: 'sc', 'SAFETY-CAR': 'sc',
  FCY: 'fcy', 'FULL COURSE YELLOW': 'fcy', FULL_COURSE_YELLOW: 'fcy', 'CODE 60': 'fcy', CODE60: 'fcy',
  RED: 'red', 'RED FLAG': 'red', ROUGE: 'red', STOP: 'red',
  CHEQUERED: 'chequered', CHECKERED: 'chequered', 'CHEQUERED FLAG': 'chequered', FINISH: 'chequered',
  FINISHED: 'chequered', END: 'chequered', DAMIER: 'chequered',
}));

const NOTHING_LEFT = /^0{1,2}:00:00$/;

// race: the session header ({flag, remaining}); gives one of FLAG_STATES.
export function flagState(flag, remaining) {
  const word = typeof flag === 'string' ? flag.trim().toUpperCase().replace(/\s+/g, ' ') : '';
  const state = WORDS.get(word) ?? '';
  if (word === 'STOP' && typeof remaining === 'string' && NOTHING_LEFT.test(remaining.trim())) return 'chequered';
  return state;
}

export function raceFlagState(race) {
  return flagState(race?.flag, race?.remaining);
}

// "HH:MM:SS" (hours may run past 24) to seconds; null when unreadable.
export function clockSeconds(text) {
  const match = typeof text === 'string' ? /^\s*(\d+):([0-5]\d):([0-5]\d)(?:\.\d+)?\s*$/.exec(text) : null;
  return match ? Number(match[1]) * 3600 + Number(match[2]) * 60 + Number(match[3]) : null;
}

// The periods of one state in a flag history ([{state, t}] in time order): [{from, to}],
// to null while the period lasts.
export function flagPeriods(history, wanted) {
  const periods = [];
  let open = null;
  for (const entry of history ?? []) {
    const state = entry?.state ?? flagState(entry?.flag, entry?.remaining);
    const t = Number.isFinite(entry?.t) ? entry.t : null;
    if (t === null) continue;
    if (state === wanted && open === null) open = { from: t, to: null };
    else if (state !== wanted && open !== null) {
      open.to = t;
      periods.push(open);
      open = null;
    }
  }
  if (open) periods.push(open);
  return periods;
}

// When the chequered flag fell, in seconds of session time; null when it has not.
export function chequeredAt(history) {
  for (const entry of history ?? []) {
    const state = entry?.state ?? flagState(entry?.flag, entry?.remaining);
    if (state === 'chequered' && Number.isFinite(entry?.t)) return entry.t;
  }
  return null;
}
