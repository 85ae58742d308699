// Checks of the demonstration session: every invariant of its format and every planted
// fact, each failure as a sentence. Used by the generator (it refuses to write a
// session that fails) and by the tests.

import { PASSING_COLUMNS } from './race.mjs';

// The passings of one bike, each as an object of the twenty fields, in arrival order.
export function passingsOf(snapshot, number) {
  const { cols } = snapshot;
  const list = [];
  for (let k = 0; k < cols.n.length; k += 1) {
    if (cols.n[k] !== number) continue;
    list.push(Object.fromEntries(PASSING_COLUMNS.map((name) => [name, cols[name][k]])));
  }
  return list;
}

// One passing per lap (the first reported), in lap order.
export function lapsOf(snapshot, number) {
  const byLap = new Map();
  for (const passing of passingsOf(snapshot, number)) if (!byLap.has(passing.lap)) byLap.set(passing.lap, passing);
  return [...byLap.values()].sort((a, b) => a.lap - b.lap);
}

// Stints as the page cuts them from the timing's stint numbers: first and last lap,
// laps (passings plus the missing pit-in lap), rider.
export function stintsOf(snapshot, number) {
  const laps = lapsOf(snapshot, number);
  const stints = [];
  for (const lap of laps) {
    const current = stints[stints.length - 1];
    if (!current || current.run !== lap.run) stints.push({ run: lap.run, first: lap.lap, last: lap.lap, di: lap.di });
    else current.last = lap.lap;
  }
  stints.forEach((stint, i) => {
    const next = stints[i + 1];
    stint.laps = (next ? next.first : stint.last + 1) - stint.first;
  });
  return stints;
}

// Stops: the passings out of the pits, with the stints around them and the duration
// read from the growth of the stand time.
export function stopsOf(snapshot, number) {
  const laps = lapsOf(snapshot, number);
  const stops = [];
  let previousTst = 0;
  for (const lap of laps) {
    if (lap.pin === 1) {
      stops.push({ lap: lap.lap, from: lap.run - 1, to: lap.run, seconds: Math.round(lap.tst - previousTst) });
      previousTst = lap.tst;
    }
  }
  return stops;
}

// Seat time of each rider, counted from line to line over the laps from lap 1.
export function seatTimes(snapshot, number) {
  const seat = new Map();
  let previous = 0;
  for (const lap of lapsOf(snapshot, number)) {
    if (lap.lap === 0) continue;
    seat.set(lap.di, (seat.get(lap.di) ?? 0) + (lap.race - previous));
    previous = lap.race;
  }
  return seat;
}

// Best of each sector, leaving out the first sector of a lap out of the pits and the
// last of a lap into them.
export function bestSectors(snapshot, number) {
  const laps = lapsOf(snapshot, number);
  const best = [Infinity, Infinity, Infinity, Infinity];
  laps.forEach((lap, i) => {
    if (lap.lap === 0) return;
    const next = laps[i + 1];
    const pitOut = lap.pin === 1 || lap.poutf === 1;
    const pitIn = next && next.pin === 1 && next.lap === lap.lap + 1;
    ['i1', 'i2', 'i3', 'i4'].forEach((key, s) => {
      if (lap[key] === null) return;
      if (s === 0 && pitOut) return;
      if (s === 3 && pitIn) return;
      best[s] = Math.min(best[s], lap[key]);
    });
  });
  return best;
}

function range(values) {
  const present = values.filter((value) => value !== null);
  return [Math.min(...present), Math.max(...present)];
}

function countWhere(cols, test) {
  let count = 0;
  for (let k = 0; k < cols.n.length; k += 1) if (test(k)) count += 1;
  return count;
}

export function demonstrationFailures(snapshot, text = null) {
  const failures = [];
  const expect = (condition, message) => {
    if (!condition) failures.push(message);
  };
  const same = (actual, expected, what) => expect(JSON.stringify(actual) === JSON.stringify(expected),
    `${what}: ${JSON.stringify(actual)} instead of ${JSON.stringify(expected)}`);

  same(Object.keys(snapshot), ['race', 'bikes', 'cols', 'source'], 'members');
  if (text !== null) same(Buffer.byteLength(text), 783922, 'size in bytes');
  same(snapshot.race, {
    name: 'Race', flag: 'STOP', elapsed: '08:09:36', remaining: '00:00:00', leaderLap: 188, session_type: 'race',
    event_name: 'Suzuka 8 Hours', circuit: 'Suzuka',
  }, 'race');
  same(snapshot.source, 'api-live', 'source');

  const { bikes, cols } = snapshot;
  same(bikes.length, 50, 'bikes');
  same(bikes.map((bike) => bike.pos), Array.from({ length: 50 }, (_, i) => i + 1), 'positions');
  const perClass = {};
  for (const bike of bikes) perClass[bike.cat] = (perClass[bike.cat] ?? 0) + 1;
  same(perClass, { EWC: 32, SST: 15, EXP: 3 }, 'classes');
  same(range(bikes.map((b) => b.number)), [0, 828], 'numbers');
  same(range(bikes.map((b) => b.team.length)), [6, 43], 'team name lengths');
  same(new Set(bikes.map((b) => b.brand)).size, 6, 'makes');
  same(new Set(bikes.map((b) => b.tires)).size, 3, 'tyre makers');
  expect(bikes.every((b) => b.drivers.length === 3), 'three riders a bike');
  same(bikes.flatMap((b) => b.drivers).filter((name) => name === '').length, 1, 'empty rider names');
  expect(bikes.flatMap((b) => b.drivers).every((name) => name === '' || /^[A-Z][A-Z ]*[A-Z] \S+$/u.test(name)),
    'rider names as FAMILY Given');
  same(range(bikes.map((b) => b.currentDriverIdx)), [0, 3], 'currentDriverIdx');
  same(range(bikes.map((b) => b.totalLaps)), [12, 189], 'totalLaps');
  same(range(bikes.map((b) => b.pitStops)), [0, 10], 'pitStops');
  same(range(bikes.map((b) => b.curRun)), [1, 11], 'curRun');
  same(range(bikes.map((b) => b.curStintLaps)), [1, 47], 'curStintLaps');
  same(range(bikes.map((b) => b.lastDi)), [1, 3], 'lastDi');
  same(range(bikes.map((b) => b.catPos)), [1, 32], 'catPos');
  same(range(bikes.map((b) => b.bestLap)), [136.034, 148.553], 'bestLap');
  same(Math.max(...bikes.map((b) => b._lastRace)), 28799.697, 'latest _lastRace');
  expect(bikes.every((b) => String(b.lastEpochMs).length === 13), 'lastEpochMs of 13 digits');
  expect(bikes.every((b) => b.catPos === b._catPos && b.pitEst === null), 'catPos equals _catPos, pitEst null');
  same(bikes.filter((b) => b.pitIn).length, 0, 'bikes with pitIn');
  same(bikes.filter((b) => b.pitOut).length, 26, 'bikes with pitOut');
  same(bikes[0].gapFirst, '-', 'leader gap');
  same(bikes[1].gapFirst, '+96.2', 'second gap');
  expect(bikes.some((b) => b.gapFirst === '+17 Lp.'), 'a bike 17 laps down');
  expect(bikes.every((b, i) => i === 0 || /^\+(\d+\.\d|\d+ Lp\.)$/.test(b.gapFirst)), 'gap forms');

  same(Object.keys(cols), ['n', 'lap', 'run', 'ss', 't', 'i1', 'i2', 'i3', 'i4', 'i5', 'race', 'pos', 'pos_cat', 'spd',
    'pin', 'pout', 'pinf', 'poutf', 'tst', 'di'], 'columns');
  expect(Object.values(cols).every((column) => column.length === 8283), 'every column holds 8,283 passings');
  const numbers = new Set(bikes.map((b) => b.number));
  expect(cols.n.every((n) => numbers.has(n)), 'every passing names a bike of the field');

  // Each bike's summary against its passings.
  for (const bike of bikes) {
    const own = passingsOf(snapshot, bike.number);
    const highest = own.reduce((found, p) => (!found || p.lap > found.lap ? p : found), null);
    const latest = own[own.length - 1];
    expect(bike.totalLaps === highest.lap, `bike ${bike.number}: totalLaps is its highest lap`);
    expect(bike.bestLap === Math.min(...own.map((p) => p.t)), `bike ${bike.number}: bestLap is its smallest t`);
    expect(bike.lastLap === highest.t && bike.curStintLaps === highest.ss && bike._lastRace === highest.race,
      `bike ${bike.number}: lastLap, curStintLaps, _lastRace from its highest lap`);
    expect(bike.lastDi === latest.di && bike.curRun === latest.run && bike.lastDi === highest.di,
      `bike ${bike.number}: lastDi and curRun from its last passing`);
    expect(bike.pitIn === (latest.pin === 1) && bike.pitOut === (latest.pout === 1), `bike ${bike.number}: pit flags from its last passing`);
    expect(bike.pitStops === own.filter((p) => p.pin === 1).length, `bike ${bike.number}: pitStops counts its pit-in passings`);
  }

  // Order quirks.
  const pairs = new Map();
  for (let k = 0; k < cols.n.length; k += 1) {
    const key = `${cols.n[k]}/${cols.lap[k]}`;
    pairs.set(key, (pairs.get(key) ?? 0) + 1);
  }
  same([...pairs.values()].filter((count) => count === 2).length, 83, 'bike-and-lap pairs reported twice');
  expect([...pairs.values()].every((count) => count <= 2), 'no pair reported three times');
  const repeatingLast = bikes.filter((bike) => {
    const own = passingsOf(snapshot, bike.number);
    return own.slice(0, -1).some((p) => p.lap === own[own.length - 1].lap);
  });
  same(repeatingLast.length, 34, 'bikes whose latest passing repeats a lap');
  let outOfOrder = 0;
  for (let k = 1; k < cols.race.length; k += 1) if (cols.race[k] !== null && cols.race[k - 1] !== null && cols.race[k] < cols.race[k - 1]) outOfOrder += 1;
  expect(outOfOrder > 0, 'passings not strictly in time order');
  const lapZero = countWhere(cols, (k) => cols.lap[k] === 0);
  expect(countWhere(cols, (k) => cols.lap[k] === 0 && cols.race[k] === null && cols.spd[k] === 0) === lapZero && lapZero > 0,
    'lap-0 passings have a null race time and speed 0');
  expect(countWhere(cols, (k) => cols.lap[k] !== 0 && cols.race[k] === null) === 0, 'only lap 0 lacks a race time');

  // Pit flags.
  same(countWhere(cols, (k) => cols.pin[k] === 1), 309, 'passings with pin');
  same(countWhere(cols, (k) => cols.pin[k] === 1 && (cols.pout[k] !== 1 || cols.poutf[k] !== 1)), 0, 'pin passings lacking pout or poutf');
  same(countWhere(cols, (k) => cols.poutf[k] === 1 && cols.pin[k] === 0), 66, 'poutf without pin');
  same(countWhere(cols, (k) => cols.poutf[k] === 1 && cols.pin[k] === 0 && cols.lap[k] === 0), 29, 'lap-0 passings with poutf');
  same(countWhere(cols, (k) => cols.pout[k] === 1 && cols.poutf[k] === 0), 52, 'pout without poutf');
  same(countWhere(cols, (k) => cols.pinf[k] === 1), 1, 'passings with pinf');
  {
    let following = 0;
    for (const bike of bikes) {
      const own = passingsOf(snapshot, bike.number);
      own.forEach((p, i) => {
        if (p.pout === 1 && p.poutf === 0 && i > 0 && own[i - 1].poutf === 1) following += 1;
      });
    }
    expect(following > 26, `most pout-only passings follow a poutf one (${following} of 52)`);
  }
  // A stop: run one higher, ss 1, a long t, a larger tst.
  for (const bike of bikes) {
    const own = passingsOf(snapshot, bike.number).filter((p, i, all) => all.findIndex((q) => q.lap === p.lap) === i);
    own.forEach((p, i) => {
      if (p.pin !== 1) return;
      const before = own[i - 1];
      expect(before && p.run === before.run + 1 && p.ss === 1 && p.t > 200 && p.tst > before.tst,
        `bike ${bike.number}: the stop at lap ${p.lap} reads as a stop`);
    });
  }

  // Ranges.
  same(range(cols.lap), [0, 189], 'lap range');
  same(range(cols.run), [1, 11], 'run range');
  same(range(cols.ss), [1, 50], 'ss range');
  same(range(cols.t), [136.034, 6009.278], 't range');
  same(range(cols.i5), [50.88, 291.89], 'i5 range');
  same(range(cols.race)[1], 28799.697, 'latest race time');
  same(range(cols.pos), [1, 50], 'pos range');
  same(range(cols.pos_cat), [1, 32], 'pos_cat range');
  same(range(cols.spd), [0, 150.11], 'spd range');
  same(range(cols.tst), [0, 25398.989], 'tst range');
  same(range(cols.di), [1, 3], 'di range');
  const nulls = ['i1', 'i2', 'i3', 'i4'].map((key) => cols[key].filter((v) => v === null).length);
  expect(nulls[3] > Math.max(nulls[0], nulls[1], nulls[2]), 'i4 null more often than the other sectors');
  for (const key of ['t', 'i1', 'i2', 'i3', 'i4', 'race', 'tst']) {
    expect(cols[key].every((v) => v === null || Math.round(v * 1000) === v * 1000 || Math.abs(Math.round(v * 1000) - v * 1000) < 1e-6),
      `${key} in thousandths`);
  }

  // The page's facts.
  const best21 = bestSectors(snapshot, 21);
  same(best21, [37.696, 23.108, 49.781, 24.963], 'bike 21 best sectors');
  same(Math.round(best21.reduce((a, b) => a + b, 0) * 1000), 135548, 'bike 21 theoretical lap');
  const topSpeed = (number) => Math.max(...passingsOf(snapshot, number).map((p) => p.i5));
  same([topSpeed(30), topSpeed(73), topSpeed(21)], [290.9, 289, 286.1], 'best top speeds of bikes 30, 73, 21');
  const seats = seatTimes(snapshot, 30);
  const minutes = [...seats.values()].map((s) => Math.round(s / 60));
  same(minutes, [267, 207], 'bike 30 seat minutes');
  const totalSeat = [...seats.values()].reduce((a, b) => a + b, 0);
  same([...seats.values()].map((s) => Math.round((100 * s) / totalSeat)), [56, 44], 'bike 30 seat shares');
  const stops30 = stopsOf(snapshot, 30);
  same(stops30.map((s) => s.seconds), [42, 44, 43, 43, 44, 44], 'bike 30 stop durations');
  same(Math.round(stops30.reduce((a, s) => a + s.seconds, 0) / 6), 43, 'bike 30 mean stop');
  same([stops30[0].from, stops30[0].to], [2, 3], 'bike 30 first stop');
  same(lapsOf(snapshot, 73)[0].lap, 1, 'bike 73 first lap');
  same([stopsOf(snapshot, 73)[0].from, stopsOf(snapshot, 73)[0].to], [1, 2], 'bike 73 first stop');
  const fastest = [];
  for (let k = 0; k < cols.n.length; k += 1) fastest.push({ n: cols.n[k], lap: cols.lap[k], t: cols.t[k], run: cols.run[k] });
  fastest.sort((a, b) => a.t - b.t);
  same(fastest.slice(0, 2).map((f) => [f.n, f.lap, f.t]), [[21, 102, 136.034], [37, 167, 136.097]], 'fastest laps');
  same(fastest[0].run, 5, 'stint of the fastest lap');
  expect(fastest[2].t > 136.097, 'no third lap as fast');
  const stints30 = stintsOf(snapshot, 30);
  same(stints30.map((s) => s.laps), [1, 33, 27, 33, 27, 23, 26, 16], 'bike 30 stints');
  same(new Set(stints30.map((s) => s.di).slice(1)).size, 2, 'bike 30 riders');
  const tank = 24;
  const kept = stints30.filter((s) => s.laps >= 0.8 * 33);
  same(kept.map((s) => Math.round((tank / s.laps) * 100) / 100), [0.73, 0.89, 0.73, 0.89], 'bike 30 fuel per lap');
  return failures;
}
