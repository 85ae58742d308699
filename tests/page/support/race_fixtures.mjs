// Small sessions in the demonstration's form, written as lap records, for the page's
// logic tests. Larger sessions come from the demonstration generator.
import { PASSING_COLUMNS } from '../../../frontend/src/logic/snapshot.js';

const DEFAULTS = { run: 1, ss: 1, t: 140, i1: 35, i2: 35, i3: 35, i4: null, i5: 280, pos: 1, pos_cat: 1, spd: 140, pin: 0, pout: 0, pinf: 0, poutf: 0, tst: 0, di: 1 };

// laps: [{lap, ...fields}] of one bike; race times are summed from the lap times unless given.
export function bikeLaps(n, laps) {
  let race = 0;
  return laps.map((fields) => {
    const record = { ...DEFAULTS, n, ...fields };
    if (record.lap === 0) {
      record.race = fields.race ?? null;
      record.spd = 0;
    } else {
      race += typeof record.t === 'number' ? record.t : 0;
      record.race = fields.race ?? Math.round(race * 1000) / 1000;
    }
    return record;
  });
}

export function columnsOf(records) {
  const extra = new Set(records.flatMap((record) => Object.keys(record)).filter((key) => !PASSING_COLUMNS.includes(key)));
  return Object.fromEntries([...PASSING_COLUMNS, ...extra].map((key) => [key, records.map((record) => record[key] ?? null)]));
}

export function sessionOf(records, { race = { name: 'Race', flag: 'GREEN', session_type: 'race' }, bikes = null, ...members } = {}) {
  const numbers = [...new Set(records.map((record) => record.n))];
  return {
    race,
    bikes: bikes ?? numbers.map((number, i) => ({ number, team: `Team ${number}`, cat: 'EWC', pos: i + 1, drivers: ['DUPONT Jean', 'MARTIN Paul', 'DURAND Luc'] })),
    cols: columnsOf(records),
    source: 'api-live',
    ...members,
  };
}

// Laps first..last of one stint, timed `t` each unless a function of the lap gives the time.
export function stint(first, last, fields = {}) {
  const laps = [];
  for (let lap = first; lap <= last; lap += 1) {
    const own = typeof fields === 'function' ? fields(lap) : fields;
    laps.push({ lap, ss: lap - first + 1, ...own });
  }
  return laps;
}
