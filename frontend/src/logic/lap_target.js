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
// With `fuel`, the bike's fuel figures (logic/fuel.js, manual corrections included), the
// target is the one the user set for the bike (`userTarget`, a dashboard widget's) if
// any, else the tank over the bike's mean consumption (its laps per tank), else the
// setting: the tower's stint gauge and the strategy widgets read it so. Without them it
// is the mean of the completed full stints, else the setting.
export function lapTarget(history, fallbackLaps, { fuel = undefined, userTarget = null } = {}) {
  const clamp = (laps) => (Number.isFinite(laps) ? Math.max(1, Math.round(laps)) : 1);
  const chosen = Number(userTarget);
  if (userTarget !== null && Number.isFinite(chosen) && chosen > 0) return clamp(chosen);
  if (fuel !== undefined) return clamp(fuel?.lapsPerTank ?? Number(fallbackLaps));
  const done = history ? completedStints(history) : [];
  return clamp(done.length ? done.reduce((sum, stint) => sum + stint.laps, 0) / done.length : Number(fallbackLaps));
}
