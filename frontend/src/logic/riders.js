// The rider on the bike. The timing's currentDriverIdx cannot be trusted for it (it runs
// 0 to 3 for three riders); the rider index of the last lap record (lastDi, or di of
// the bike's last record), counted from 1 into drivers, can.
import { historyOf } from './derived.js';

// 0-based index into bike.drivers, or null.
export function currentRiderIndex(bike, view = null, entry = null) {
  const drivers = Array.isArray(bike?.drivers) ? bike.drivers : [];
  const fits = (di) => Number.isInteger(di) && di >= 1 && di <= drivers.length;
  let di = bike?.lastDi;
  if (!fits(di) && view && entry) {
    const { laps } = historyOf(view, entry);
    let k = laps.length - 1;
    while (k >= 0 && laps[k].row < 0) k -= 1;
    di = k >= 0 ? view.snapshot.cols.di[laps[k].row] : null;
  }
  return fits(di) ? di - 1 : null;
}

export function currentRider(bike, view = null, entry = null) {
  const index = currentRiderIndex(bike, view, entry);
  return index === null ? '' : bike.drivers[index];
}
