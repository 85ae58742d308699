// The race simulator behind the demonstration session and the tests' race fixtures.
// A field of bikes is planned (pace, riders, stints, stops, retirements), each bike's
// laps are simulated on their own, and the laps are assembled into a SessionSnapshot
// as the live timing would have reported them: one passing a line crossing, in the
// order of arrival, with positions, pit flags and the bikes' summary.
//
// Every time is a whole number of milliseconds and every speed a whole number of
// hundredths of km/h; the snapshot's seconds and km/h are those divided by 1000 or 100.
// Nothing reads a clock: the same options give the same session.

import { Random } from './random.mjs';

export const PASSING_COLUMNS = Object.freeze([
  'n', 'lap', 'run', 'ss', 't', 'i1', 'i2', 'i3', 'i4', 'i5', 'race', 'pos', 'pos_cat',
  'spd', 'pin', 'pout', 'pinf', 'poutf', 'tst', 'di',
]);

export const BRANDS = Object.freeze(['HONDA', 'YAMAHA', 'KAWASAKI', 'SUZUKI', 'BMW', 'DUCATI']);
export const TYRES = Object.freeze(['Bridgestone', 'Dunlop', 'Pirelli']);

// Shares of a lap that each of the four sectors takes at the circuit of the fixtures.
const SECTOR_SHARES = [2781, 1705, 3673]; // in ten-thousandths; the fourth is the rest
const SECTOR_SCALE = 10000;

// ---- names ---------------------------------------------------------------------------

const FAMILY_PARTS = [
  ['VAR', 'KES', 'MOR', 'DAL', 'BRE', 'TAV', 'SOL', 'RIV', 'HAL', 'QUEN', 'LOR', 'FEN', 'GAR', 'OST', 'PEL',
    'NOR', 'VIL', 'CAS', 'DRO', 'MAZ', 'TER', 'BEL', 'KOR', 'SAN', 'ULM', 'ZAV', 'HEK', 'YOR', 'MIR', 'LEV'],
  ['AN', 'EL', 'OR', 'IN', 'ES', 'AR', 'ON', 'ER', 'IS', 'AL', 'UR', 'EN', 'OL', 'AD', 'IM'],
  ['ETTE', 'ARD', 'INI', 'OV', 'ELLI', 'ANE', 'OTH', 'ERS', 'ADO', 'IKA', 'UNE', 'ASSE', 'ORN', 'EZ', 'AKI'],
];
const FAMILY_PREFIXES = ['DE ', 'VAN ', 'DA ', 'LE ', 'MAC '];
export const GIVEN_NAMES = [
  'Aurel', 'Bastien', 'Corentin', 'Dario', 'Elio', 'Fabien', 'Gaspard', 'Hugo', 'Ilan', 'Joris',
  'Kenzo', 'Lorenz', 'Maël', 'Nils', 'Oscar', 'Pavel', 'Quentin', 'Rafael', 'Sacha', 'Timo',
  'Ugo', 'Valentin', 'Wim', 'Xavi', 'Yannick', 'Zeno', 'Anders', 'Brice', 'Cyprien', 'Dorian',
  'Emeric', 'Florian', 'Gino', 'Hayato', 'Isamu', 'Jarno', 'Kaito', 'Leandro', 'Mathis', 'Noa',
  'Teo', 'Ivo', 'Luca', 'Enzo', 'Remi', 'Axel', 'Jules', 'Louis', 'Marco', 'Bruno', 'Loris', 'Matteo', 'Adrien',
  'Damien', 'Lucien', 'Anatole', 'Gabriel', 'Baptiste', 'Sylvain', 'Aurelien', 'Clement', 'Benoit', 'Thibault',
];

// A rider as the timing writes him: family name in capitals (one or more words), a
// blank, the given name.
export function riderName(rng) {
  let family = '';
  if (rng.chance(120)) family += rng.pick(FAMILY_PREFIXES);
  family += rng.pick(FAMILY_PARTS[0]) + rng.pick(FAMILY_PARTS[1]);
  if (rng.chance(650)) family += rng.pick(FAMILY_PARTS[2]);
  return `${family} ${rng.pick(GIVEN_NAMES)}`;
}

const TEAM_WORDS = [
  'Velmont', 'Arkadia', 'Norrune', 'Castellan', 'Brisca', 'Tavera', 'Oskarr', 'Lumen', 'Pradelle', 'Ironvale',
  'Sorrento', 'Kestrel', 'Marrow', 'Quillon', 'Redcliff', 'Hollis', 'Vantage', 'Ombra', 'Falken', 'Seraph',
];
const TEAM_SUFFIXES = ['Racing', 'Endurance', 'Motorsport', 'Racing Team', 'Moto', 'Competition', 'Works'];

export function teamName(rng) {
  const first = rng.pick(TEAM_WORDS);
  let second = rng.pick(TEAM_WORDS);
  if (second === first) second = 'Grand';
  return rng.chance(500) ? `${first} ${rng.pick(TEAM_SUFFIXES)}` : `${first} ${second} ${rng.pick(TEAM_SUFFIXES)}`;
}

// ---- planning ------------------------------------------------------------------------

// A bike's plan. Fields:
//   number      race number (a whole number, or text such as "37T")
//   cat, team, brand, tires, drivers (names; "" for an unnamed rider)
//   grid        starting position, from 1
//   baseMs      typical racing lap; wearMs added per lap of a stint; riderOffsetMs per rider
//   vmax        best top speed, hundredths of km/h (null: the feed gives none)
//   stints      [{laps, rider}]: planned stints, the pit-in lap counted in `laps`; a stop
//               follows every stint but the last, which runs to the end
//   standMs     stand time of each stop
//   lap0        null, or {ms, i5}: a passing numbered 0 before the start (leaving the pits)
//   retireAfterLap  null, or the last lap the bike completes
//   rideThroughs    laps driven through the pit lane without a stop
//   pitOutLaps      laps whose passing carries the pit-exit flag without a stop (the lap
//                   after a ride-through or after the passing numbered 0)
//   reportedInLaps  indices of stops whose pit-in lap is reported all the same
export function planBike(fields) {
  return {
    number: 0, cat: 'EWC', team: '', brand: BRANDS[0], tires: TYRES[0], drivers: ['', '', ''], grid: 1,
    baseMs: 140000, wearMs: 40, riderOffsetMs: [0, 0, 0], vmax: 28500, stints: [{ laps: 1e9, rider: 0 }],
    standMs: [], lap0: null, retireAfterLap: null, rideThroughs: new Set(), pitOutLaps: new Set(),
    reportedInLaps: new Set(),
    ...fields,
  };
}

// The stints of a bike laid out as laps: for each stint its first and last lap.
export function stintSpans(plan) {
  const spans = [];
  let first = 1;
  for (const stint of plan.stints) {
    spans.push({ first, last: first + stint.laps - 1, rider: stint.rider });
    first += stint.laps;
  }
  return spans;
}

// ---- simulating one bike --------------------------------------------------------------

const START_EXTRA_MS = 7000;
const IN_LAP_EXTRA_MS = 9000;
const PIT_LANE_MS = 24000;
const RIDE_THROUGH_MS = 23000;
// Under a red flag the bikes ride back slowly to the pit lane and wait there for the restart.
const RED_RETURN_MS = 150000;

// A lap's scatter: a bell around the bike's pace, and traffic now and then.
function noiseMs(rng) {
  let noise = rng.between(0, 3000) + rng.between(0, 3000) + rng.between(0, 3000) - 4500;
  if (rng.chance(200)) noise += rng.between(1000, 6000);
  if (rng.chance(12)) noise += rng.between(6000, 20000);
  return noise;
}

// A bike's laps as they happened: lap, duration, what kind of lap (start, racing,
// pit-in, pit-out, behind the safety car), stint, lap of the stint, rider, stand time,
// top speed, and the draws that shape its sectors.
export function simulateBike(plan, session, rng) {
  const spans = stintSpans(plan);
  const laps = [];
  let time = 0;
  let span = 0;
  for (let lap = 1; ; lap += 1) {
    if (plan.retireAfterLap !== null && lap > plan.retireAfterLap) break;
    if (time > session.simulateUntilMs) break;
    while (lap > spans[span].last) span += 1;
    const { first, last, rider } = spans[span];
    const pitIn = lap === last && span < spans.length - 1;
    const pitOut = lap === first && span > 0;
    const safetyCar = session.safetyCars.some(([from, to]) => time >= from && time < to);
    // A wet period slows a lap by its share (thousandths) and the straight's speed with it.
    const wet = safetyCar ? null : (session.wet ?? []).find(([from, to]) => time >= from && time < to) ?? null;
    const ss = lap - first + 1;
    let ms;
    if (safetyCar) {
      ms = rng.between(session.safetyCarLapMs[0], session.safetyCarLapMs[1]);
    } else {
      ms = plan.baseMs + plan.riderOffsetMs[rider] + plan.wearMs * ss + noiseMs(rng);
    }
    if (wet) ms = Math.round((ms * (1000 + (wet[2] ?? 120))) / 1000);
    if (lap === 1) ms += session.standingStart ? START_EXTRA_MS : (session.outLapMs ?? 0);
    const standMs = pitOut ? plan.standMs[span - 1] : 0;
    if (pitIn) ms += IN_LAP_EXTRA_MS;
    if (pitOut) ms += PIT_LANE_MS + standMs;
    const rideThrough = plan.rideThroughs.has(lap);
    if (rideThrough) ms += RIDE_THROUGH_MS;
    // A red flag: the lap it interrupts ends in the pit lane (a pit-in lap the timing
    // leaves out, like the others), and the next leaves the pit lane at the restart.
    const redIn = (session.redFlags ?? []).find(([from]) => time < from && time + ms >= from);
    const redOut = (session.redFlags ?? []).find(([from, to]) => time >= from && time < to);
    let redWaitMs = 0;
    if (redIn) ms = redIn[0] - time + RED_RETURN_MS;
    if (redOut) {
      redWaitMs = redOut[1] - time;
      ms += redWaitMs + PIT_LANE_MS;
    }
    let i5 = null;
    if (plan.vmax !== null) {
      if (safetyCar) i5 = rng.between(17500, 22500);
      else if (pitIn) i5 = plan.vmax - rng.between(300, 1500);
      else if (pitOut || lap === 1) i5 = plan.vmax - rng.between(150, 900);
      else i5 = plan.vmax - rng.between(30, 520) - (rng.chance(40) ? rng.between(500, 2500) : 0);
      if (wet) i5 -= 1500;
    }
    const nulls = [rng.chance(4), rng.chance(4), rng.chance(4), rng.chance(session.sectors === 4 ? 25 : 1000)];
    laps.push({
      lap, ms, kind: redIn ? 'red' : safetyCar ? 'sc' : pitIn ? 'in' : pitOut ? 'out' : lap === 1 ? 'start' : 'lap', wet: wet !== null,
      stint: span, ss, rider, standMs, rideThrough, i5, nulls,
      sectorNoise: [rng.between(-350, 350), rng.between(-350, 350), rng.between(-350, 350)],
      pitIn: pitIn || Boolean(redIn), pitOut: pitOut || Boolean(redOut), redWaitMs, fixedSectors: null, reported: !redIn,
    });
    time += ms;
  }
  for (const [index, span] of spans.entries()) {
    if (index === spans.length - 1) break;
    const inLap = laps[span.last - 1];
    if (inLap) inLap.reported = plan.reportedInLaps.has(index);
  }
  return laps;
}

// Sends the bike through the pit lane on that lap without stopping.
export function addRideThrough(lap) {
  if (lap.rideThrough) return;
  lap.rideThrough = true;
  lap.ms += RIDE_THROUGH_MS;
}

// Crossing times (end of each lap), from the start.
export function crossingTimes(laps) {
  const ends = [];
  let time = 0;
  for (const lap of laps) {
    time += lap.ms;
    ends.push(time);
  }
  return ends;
}

// Sector times of a passing whose time is `ms`, where `lap` is the lap that ends at it.
// The four sectors add up to the time; a pit-out passing carries the pit lane, and the
// unreported pit-in lap before it, in its first sector.
function sectorsOf(lap, ms, racingMs, session) {
  if (lap.fixedSectors) return lap.fixedSectors.slice();
  const parts = [];
  let used = 0;
  const count = session.sectors;
  for (let i = 0; i < count - 1; i += 1) {
    const share = count === 4 ? SECTOR_SHARES[i] : [3300, 2900][i];
    const part = Math.round((racingMs * share) / SECTOR_SCALE) + lap.sectorNoise[i];
    parts.push(part);
    used += part;
  }
  parts.push(racingMs - used);
  // What the lap holds beyond its racing part (pit lane, the lap before) goes to the
  // sector where it happened.
  const extra = ms - racingMs;
  if (lap.pitIn) parts[count - 1] += extra;
  else parts[0] += extra;
  while (parts.length < 4) parts.push(null);
  return parts;
}

// ---- assembling the snapshot ------------------------------------------------------------

function seconds(ms) {
  return ms === null ? null : ms / 1000;
}

function tenthsText(ms) {
  const tenths = Math.round(ms / 100);
  return `${Math.floor(tenths / 10)}.${tenths % 10}`;
}

// Everything the assembly needs beyond the bikes' laps:
//   flagMs          the crossing at which the leader took the chequered flag
//   leaderLap       the leader's lap count as the timing shows it
//   stopMs          the timing records nothing from then on
//   coolDown        numbers of bikes whose next crossing after the flag is recorded too
//   lateArrivals    passings that reach the timing a few places late: [{number, lap, by}]
//   repeats         passings reported twice: [{number, lap, after}] (after: records later)
//   reEmitted       bikes whose last passing is reported again at the very end:
//                   [{number, stalePitOut}]
//   pinf            stops whose passing carries the second pit-entry flag: [{bike, stop}]
export function assembleSession(field, session, extras = {}) {
  const options = {
    flagMs: null, leaderLap: null, stopMs: Infinity, coolDown: new Set(), lateArrivals: [], repeats: [],
    reEmitted: [], pinf: [], startEpochMs: 1754188200000, ...extras,
  };
  const bikes = field.map((entry) => ({ ...entry, ends: crossingTimes(entry.laps) }));

  // The chequered flag: the leader's first crossing once the time has run out, unless
  // the caller fixed it.
  let flagMs = options.flagMs;
  let leaderLap = options.leaderLap;
  if (flagMs === null) {
    // The leader: most laps when the time runs out, the earlier on equal laps.
    let leader = null;
    for (const bike of bikes) {
      const done = bike.ends.filter((end) => end < session.durationMs).length;
      const at = done ? bike.ends[done - 1] : Infinity;
      if (!leader || done > leader.done || (done === leader.done && at < leader.at)) leader = { bike, done, at };
    }
    const index = leader.bike.ends.findIndex((end) => end >= session.durationMs);
    const flagIndex = index < 0 ? leader.bike.ends.length - 1 : index;
    flagMs = leader.bike.ends[flagIndex];
    leaderLap = leader.bike.laps[flagIndex].lap;
  }

  // Which crossings happened before the timing closed: every one up to the flag, then
  // each bike's flag crossing, and the cool-down crossing of the bikes asked for.
  for (const bike of bikes) {
    let count = bike.ends.findIndex((end) => end >= flagMs);
    if (count < 0) count = bike.ends.length;
    else {
      count += 1;
      if (options.coolDown.has(bike.plan.number) && count < bike.ends.length) count += 1;
    }
    while (count > 0 && bike.ends[count - 1] >= options.stopMs) count -= 1;
    bike.laps = bike.laps.slice(0, count);
    bike.ends = bike.ends.slice(0, count);
  }

  // Positions after each lap: bikes that crossed the same lap line earlier are ahead.
  const crossedAt = new Map();
  for (const bike of bikes) {
    bike.laps.forEach((lap, index) => {
      if (!crossedAt.has(lap.lap)) crossedAt.set(lap.lap, []);
      crossedAt.get(lap.lap).push({ time: bike.ends[index], bike });
    });
  }
  for (const list of crossedAt.values()) list.sort((a, b) => a.time - b.time || a.bike.index - b.bike.index);
  const positionAt = (bike, lapNumber, time) => {
    let overall = 1;
    let inClass = 1;
    for (const other of crossedAt.get(lapNumber)) {
      if (other.bike === bike || other.time > time) continue;
      if (other.time === time && other.bike.index > bike.index) continue;
      overall += 1;
      if (other.bike.plan.cat === bike.plan.cat) inClass += 1;
    }
    return [overall, inClass];
  };
  // In practice and qualifying the order is the best lap so far.
  const byBestLap = session.order === 'best-lap';
  const bestSoFar = (bike, time) => {
    let best = Infinity;
    bike.laps.forEach((lap, index) => {
      if (bike.ends[index] <= time && lap.reported && lap.lap > 1) best = Math.min(best, lap.ms);
    });
    return best;
  };
  const bestLapPositionAt = (bike, time) => {
    const own = bestSoFar(bike, time);
    let overall = 1;
    let inClass = 1;
    for (const other of bikes) {
      if (other === bike) continue;
      const theirs = bestSoFar(other, time);
      if (theirs < own || (theirs === own && other.index < bike.index && theirs !== Infinity)) {
        overall += 1;
        if (other.plan.cat === bike.plan.cat) inClass += 1;
      }
    }
    return [overall, inClass];
  };
  const gridInClass = (bike) => 1 + bikes.filter((other) => other.plan.cat === bike.plan.cat && other.plan.grid < bike.plan.grid).length;

  // The passings of each bike.
  const records = [];
  for (const bike of bikes) {
    const { plan } = bike;
    const runOffset = plan.lap0 ? 2 : 1;
    if (plan.lap0) {
      records.push({
        bike, order: -1e12 + plan.grid, n: plan.number, lap: 0, run: 1, ss: 1, t: plan.lap0.ms,
        sectors: [null, null, null, null], i5: plan.lap0.i5, race: null, pos: plan.grid, pos_cat: gridInClass(bike),
        spd: 0, pin: 0, pout: 0, pinf: 0, poutf: 1, tst: 0, di: plan.stints[0].rider + 1,
      });
    }
    let previousEnd = 0;
    let stand = 0;
    bike.laps.forEach((lap, index) => {
      stand += lap.standMs;
      const end = bike.ends[index];
      const lapRacingMs = lap.ms - (lap.pitOut ? PIT_LANE_MS + lap.standMs : 0) - (lap.rideThrough ? RIDE_THROUGH_MS : 0)
        - (lap.pitIn ? IN_LAP_EXTRA_MS : 0) - (lap.redWaitMs ?? 0);
      if (!lap.reported) return;
      const t = end - previousEnd;
      const [pos, posCat] = byBestLap ? bestLapPositionAt(bike, end) : positionAt(bike, lap.lap, end);
      const sectors = sectorsOf(lap, t, lapRacingMs, session);
      lap.nulls.forEach((isNull, i) => {
        if (isNull && !lap.fixedSectors) sectors[i] = null;
      });
      records.push({
        bike, order: end, n: plan.number, lap: lap.lap, run: lap.stint + runOffset, ss: lap.ss, t, sectors,
        i5: lap.i5, race: end, pos, pos_cat: posCat,
        spd: Math.round((lap.lap * session.lapLengthMm * 360) / end),
        pin: lap.pitOut && session.pitFlags ? 1 : 0,
        pout: (lap.pitOut || plan.pitOutLaps.has(lap.lap)) && session.pitFlags ? 1 : 0,
        pinf: 0, poutf: (lap.pitOut || lap.rideThrough) && session.pitFlags ? 1 : 0,
        tst: stand, di: lap.rider + 1, lapRecord: lap,
      });
      previousEnd = end;
    });
  }
  for (const { bike, stop } of options.pinf) {
    const record = records.filter((r) => r.bike.plan.number === bike && r.pin === 1)[stop];
    if (record) record.pinf = 1;
  }

  // Arrival order: by crossing time, then the late arrivals and the repeated passings.
  records.sort((a, b) => a.order - b.order || a.bike.index - b.bike.index);
  for (const { number, lap, by } of options.lateArrivals) {
    const from = records.findIndex((r) => r.bike.plan.number === number && r.lap === lap);
    if (from < 0) continue;
    const [moved] = records.splice(from, 1);
    let to = from;
    let passed = 0;
    while (passed < by && to < records.length && records[to].bike !== moved.bike) {
      to += 1;
      passed += 1;
    }
    records.splice(to, 0, moved);
  }
  for (const { number, lap, after } of options.repeats) {
    const from = records.findIndex((r) => r.bike.plan.number === number && r.lap === lap);
    if (from < 0) continue;
    // Reported again once the bike's next passing is in, and `after` passings later.
    let to = from + 1;
    while (to < records.length && records[to].bike !== records[from].bike) to += 1;
    to = Math.min(records.length, to + 1 + after);
    records.splice(to, 0, { ...records[from], repeated: true });
  }
  for (const { number, stalePitOut } of options.reEmitted) {
    const last = records.reduce((found, r) => (r.bike.plan.number === number && (!found || r.lap > found.lap) ? r : found), null);
    if (!last) continue;
    records.push({ ...last, pin: 0, pout: stalePitOut ? 1 : 0, poutf: 0, pinf: 0, repeated: true });
  }

  // The bikes' summary, in the order of the classification.
  const summaries = bikes.map((bike) => {
    const own = records.filter((r) => r.bike === bike);
    const highest = own.reduce((found, r) => (!found || r.lap > found.lap ? r : found), null);
    const latest = own[own.length - 1];
    const best = own.filter((r) => r.lap > 1).reduce((found, r) => Math.min(found, r.t), Infinity);
    return { bike, own, highest, latest, best, laps: highest ? highest.lap : 0, lastTime: highest?.race ?? -1 };
  });
  if (byBestLap) summaries.sort((a, b) => a.best - b.best || a.bike.index - b.bike.index);
  else summaries.sort((a, b) => b.laps - a.laps || a.lastTime - b.lastTime || a.bike.index - b.bike.index);
  const leader = summaries[0];
  const leaderAt = (summary) => summary.own.find((r) => r.lap === leaderLap)?.race;
  const leaderLapTime = leaderAt(leader);
  const classPositions = new Map();
  const bikesOut = summaries.map((summary, index) => {
    const { bike, own, highest, latest } = summary;
    const { plan } = bike;
    const catPos = (classPositions.get(plan.cat) ?? 0) + 1;
    classPositions.set(plan.cat, catPos);
    let gapFirst;
    if (index === 0) gapFirst = '-';
    else if (byBestLap) gapFirst = summary.best === Infinity ? '' : `+${tenthsText(summary.best - leader.best)}`;
    else if (summary.laps >= leaderLap) gapFirst = `+${tenthsText(leaderAt(summary) - leaderLapTime)}`;
    else gapFirst = `+${leaderLap - summary.laps} Lp.`;
    const bestLap = Math.min(...own.map((r) => r.t));
    return {
      number: plan.number, team: plan.team, brand: plan.brand, cat: plan.cat, pos: index + 1,
      drivers: plan.drivers.slice(), currentDriverIdx: plan.retireAfterLap !== null ? 0 : highest.di, tires: plan.tires,
      totalLaps: summary.laps, pitStops: own.filter((r) => r.pin === 1).length, gapFirst,
      bestLap: seconds(bestLap), lastLap: seconds(highest.t), lastDi: highest.di, curRun: highest.run,
      curStintLaps: highest.ss, _lastRace: seconds(highest.race), catPos,
      lastEpochMs: options.startEpochMs + highest.race, pitIn: latest.pin === 1, pitOut: latest.pout === 1,
      pitEst: null, _catPos: catPos,
    };
  });

  const cols = Object.fromEntries(PASSING_COLUMNS.map((name) => [name, []]));
  for (const r of records) {
    cols.n.push(r.n);
    cols.lap.push(r.lap);
    cols.run.push(r.run);
    cols.ss.push(r.ss);
    cols.t.push(seconds(r.t));
    for (let i = 0; i < 4; i += 1) cols[`i${i + 1}`].push(seconds(r.sectors[i]));
    cols.i5.push(r.i5 === null ? null : r.i5 / 100);
    cols.race.push(seconds(r.race));
    cols.pos.push(r.pos);
    cols.pos_cat.push(r.pos_cat);
    cols.spd.push(r.spd / 100);
    cols.pin.push(r.pin);
    cols.pout.push(r.pout);
    cols.pinf.push(r.pinf);
    cols.poutf.push(r.poutf);
    cols.tst.push(seconds(r.tst));
    cols.di.push(r.di);
  }

  // A session with a red flag carries its flag history, as the page's exports do: the
  // red periods cannot be told from the passings alone.
  // A red flag outranks the Safety Car.
  let flagHistory = null;
  if (session.redFlags?.length) {
    const within = (periods, at) => periods.some(([from, to]) => at >= from && at < to);
    const flagAt = (at) => (within(session.redFlags, at) ? 'RED' : within(session.safetyCars, at) ? 'SC' : 'GREEN');
    const moments = [...new Set([0, ...session.safetyCars.flat(), ...session.redFlags.flat()])].filter((at) => at < flagMs).sort((a, b) => a - b);
    const states = { GREEN: 'green', SC: 'sc', RED: 'red', CHEQUERED: 'chequered' };
    flagHistory = [];
    for (const at of moments) {
      const flag = flagAt(at);
      if (flagHistory.at(-1)?.flag !== flag) flagHistory.push({ flag, state: states[flag], t: at / 1000, elapsed: null });
    }
    flagHistory.push({ flag: 'CHEQUERED', state: 'chequered', t: flagMs / 1000, elapsed: null });
  }

  const elapsedSeconds = Math.floor(session.elapsedMs / 1000);
  const clock = (total) => [Math.floor(total / 3600), Math.floor(total / 60) % 60, total % 60]
    .map((part) => String(part).padStart(2, '0')).join(':');
  return {
    race: {
      name: session.name, flag: session.flag, elapsed: clock(elapsedSeconds),
      remaining: clock(Math.max(0, Math.floor((session.durationMs + session.preStartMs - session.elapsedMs) / 1000))),
      leaderLap, session_type: session.sessionType, event_name: session.event, circuit: session.circuit,
    },
    bikes: bikesOut,
    cols,
    source: session.source,
    ...(flagHistory ? { flagHistory } : {}),
  };
}

// ---- the session as text -----------------------------------------------------------------

// Compact JSON, members in the order the snapshot was built, numbers in their shortest
// form (JavaScript's own, which writes our thousandths and hundredths as they are).
export function serializeSession(snapshot) {
  return JSON.stringify(snapshot);
}

// ---- a whole race from a few options ----------------------------------------------------

export function sessionSettings(overrides = {}) {
  const hours = overrides.hours ?? 8;
  const durationMs = hours * 3600000;
  return {
    name: 'Race', flag: 'STOP', sessionType: 'race', event: 'Suzuka 8 Hours', circuit: 'Suzuka', source: 'api-live',
    durationMs, preStartMs: 576000, elapsedMs: durationMs + 576000, simulateUntilMs: durationMs + 600000,
    lapLengthMm: 5821000, sectors: 4, pitFlags: true, standingStart: true,
    safetyCars: [[Math.round(durationMs * 0.3), Math.round(durationMs * 0.3) + 1500000]],
    safetyCarLapMs: [198000, 214000],
    ...overrides,
  };
}

// A field of `count` bikes with plausible paces, riders, stints and stops.
export function planField(rng, { count = 50, classes = { EWC: 32, SST: 15, EXP: 3 }, numbers = null, hours = 8,
  national = false, ridersPerBike = 3 } = {}) {
  const cats = [];
  for (const [cat, howMany] of Object.entries(classes)) for (let i = 0; i < howMany; i += 1) cats.push(cat);
  while (cats.length < count) cats.push(Object.keys(classes)[0]);
  const chosenNumbers = numbers ?? Array.from({ length: count }, (_, i) => i + 1);
  const paceOf = { EWC: 140500, SST: 144500, EXP: 148500 };
  const field = [];
  for (let index = 0; index < count; index += 1) {
    const bikeRng = rng.fork(`bike ${index}`);
    const cat = cats[index];
    const baseMs = (paceOf[cat] ?? 146000) + bikeRng.between(0, 3500) + index * 40;
    const riders = national ? 1 : ridersPerBike;
    const drivers = Array.from({ length: riders }, () => riderName(bikeRng));
    const stints = [];
    const raceLaps = Math.ceil((hours * 3600000) / (baseMs + 1500));
    const stintLaps = national ? raceLaps + 20 : bikeRng.between(24, 32);
    for (let lap = 0, stint = 0; lap < raceLaps + 20; stint += 1) {
      stints.push({ laps: stintLaps + (national ? 0 : bikeRng.between(-2, 2)), rider: stint % riders });
      lap += stints[stints.length - 1].laps;
    }
    field.push(planBike({
      number: chosenNumbers[index], cat, team: teamName(bikeRng), brand: bikeRng.pick(BRANDS),
      tires: national ? '' : bikeRng.pick(TYRES), drivers, grid: index + 1, baseMs, wearMs: bikeRng.between(25, 70),
      riderOffsetMs: drivers.map(() => bikeRng.between(-600, 600)),
      vmax: national ? null : 28000 + bikeRng.between(0, 1100) - (cat === 'EXP' ? 600 : 0),
      stints, standMs: stints.map(() => bikeRng.between(38000, 52000)),
      lap0: !national && bikeRng.chance(600) ? { ms: bikeRng.between(240000, 420000), i5: bikeRng.between(12000, 17000) } : null,
    }));
  }
  return field;
}

// Simulates every planned bike, each from a stream of its own.
export function runField(plans, session, rng) {
  return plans.map((plan, index) => ({ plan, index, laps: simulateBike(plan, session, rng.fork(`laps ${index}`)) }));
}
