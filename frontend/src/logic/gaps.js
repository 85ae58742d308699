// Gaps between two bikes from their line crossings. The bike behind is compared at its
// own last crossing with the bike ahead's crossing of the same lap: comparing the two
// latest crossings would give a negative gap whenever the bike ahead has already
// crossed again. The bike ahead is laps ahead when, at that moment, it had completed
// more laps than the bike behind; under one lap the gap is in seconds, whatever the
// two bikes' laps behind the leader.

// The race time (seconds) of a bike's crossing of `lap`, or null.
export function crossingTime(view, entry, lap) {
  const { laps, rows } = entry;
  let low = 0;
  let high = laps.length - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (laps[middle] === lap) return finite(view.snapshot.cols.race[rows[middle]]);
    if (laps[middle] < lap) low = middle + 1;
    else high = middle - 1;
  }
  return null;
}

// The bike's last timed crossing of the line: {lap, time}, or null.
export function lastCrossing(view, entry) {
  const race = view.snapshot.cols.race;
  for (let k = entry.laps.length - 1; k >= 0; k -= 1) {
    const time = finite(race[entry.rows[k]]);
    if (entry.laps[k] >= 1 && time !== null) return { lap: entry.laps[k], time };
  }
  return null;
}

// Laps the bike had completed at race time `time`.
export function lapsCompletedAt(view, entry, time) {
  const race = view.snapshot.cols.race;
  for (let k = entry.laps.length - 1; k >= 0; k -= 1) {
    const at = finite(race[entry.rows[k]]);
    if (entry.laps[k] >= 1 && at !== null && at <= time) return entry.laps[k];
  }
  return 0;
}

// {laps} when the bike ahead is at least a lap ahead, else {seconds}; null when the
// crossings do not tell. When the bike ahead crossed that lap only after the bike
// behind (it passed a bike that stopped, or one in the pits), what is known is a
// lower bound: a bike ahead two laps further on is at least one lap ahead; less than
// that waits for the next crossing.
// own: the bike behind's last crossing, when the caller has it already.
export function gapBetween(view, ahead, behind, own = behind ? lastCrossing(view, behind) : null) {
  if (!ahead || !behind) return null;
  if (!own) return null;
  const laps = lapsCompletedAt(view, ahead, own.time) - own.lap;
  if (laps >= 1) return { laps };
  const theirs = crossingTime(view, ahead, own.lap);
  if (theirs !== null && theirs <= own.time) return { seconds: own.time - theirs };
  const lead = (lastCrossing(view, ahead)?.lap ?? 0) - own.lap;
  return lead >= 2 ? { laps: lead - 1 } : null;
}

// "+96.2", "+1 Lp.", "" when unknown.
export function formatGap(gap) {
  if (!gap) return '';
  if (gap.laps !== undefined) return `+${gap.laps} Lp.`;
  return `+${(Math.round(gap.seconds * 10) / 10).toFixed(1)}`;
}

// A best-lap difference of practice and qualifying, "+0.850".
export function formatBestGap(milliseconds) {
  if (!Number.isFinite(milliseconds)) return '';
  return `${milliseconds < 0 ? '-' : '+'}${(Math.abs(milliseconds) / 1000).toFixed(3)}`;
}

function finite(value) {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}
