// The stint length a bike is planned on, in laps: the mean of its completed full stints,
// else the setting's stint target, and never less than one lap (a plan of zero-lap
// stints would never reach the flag). The race plan's projection, the tower's stint
// gauge and the strategy widgets all read this one figure.
//
// A completed full stint is a racing stint that ended with a stop and did not start at
// a red-flag restart: the lap-0 stint, the stint still running and the stints a red
// flag cut are not representative of a full tank.
export function completedStints(history) {
  const { stints } = history;
  return stints.filter((stint, i) => !stint.lap0 && stint.ends === 'stop' && stints[i - 1]?.ends !== 'red');
}

// history: the bike's history (logic/stints.js); fallbackLaps: the setting's target.
export function lapTarget(history, fallbackLaps) {
  const done = history ? completedStints(history) : [];
  const laps = done.length ? done.reduce((sum, stint) => sum + stint.laps, 0) / done.length : Number(fallbackLaps);
  return Number.isFinite(laps) ? Math.max(1, Math.round(laps)) : 1;
}
