// The demonstration session: a finished eight-hour race at Suzuka of 50 bikes with
// invented teams and riders, generated from a fixed seed. The field is planned, its laps
// simulated, and then tuned so that every figure the program quotes about the
// demonstration holds (PLANTED_FACTS lists them, with the reading taken where the
// figures leave a choice). buildDemonstrationText() gives the bytes that the program
// carries and `load_demo_data` answers.

import { demonstrationFailures } from './facts.mjs';
import { Random } from './random.mjs';
import {
  BRANDS, GIVEN_NAMES, TYRES, addRideThrough, assembleSession, crossingTimes, planBike, riderName, runField, serializeSession,
  sessionSettings, simulateBike, stintSpans, teamName,
} from './race.mjs';

export const DEMONSTRATION_SEED = 'qiro-vantor demonstration, Suzuka 8 Hours';

// What the demonstration holds on purpose. Each entry: the fact, and where the figures
// could be read two ways, the reading this session follows.
export const PLANTED_FACTS = Object.freeze([
  { fact: 'race header: name "Race", flag "STOP", elapsed "08:09:36", remaining "00:00:00", leaderLap 188, session_type "race", event_name "Suzuka 8 Hours", circuit "Suzuka"; source "api-live"' },
  { fact: 'members race, bikes, cols, source in that order; compact JSON of exactly 783,922 bytes' },
  { fact: '50 bikes ordered by pos 1 to 50: EWC 32, SST 15, EXP 3; numbers 0 to 828; teams of 6 to 43 characters; six makes; three tyre makers' },
  { fact: 'three riders a bike, family name in capitals then the given name; exactly one name is empty' },
  { fact: 'currentDriverIdx 0 to 3', reading: 'counted from 1 like lastDi; 0 when the timing names no rider, which it does for the bikes that retired' },
  { fact: 'leaderLap 188 while laps reach 189', reading: 'the winner took the chequered flag on lap 188; its lap 189 is the cool-down crossing, reported before the timing stopped; gaps and laps behind count against lap 188' },
  { fact: 'bike fields from "the last" or "the highest-lap" record', reading: 'the 34 bikes whose most recently added passing repeats an earlier lap repeat their highest lap (re-emitted after the flag), so lastLap, lastDi, curRun, curStintLaps and _lastRace read alike either way; pitIn and pitOut read the most recently added passing, whose pit flags are stale' },
  { fact: 'totalLaps 12 to 189, pitStops 0 to 10, curRun 1 to 11, curStintLaps 1 to 47, lastDi 1 to 3, catPos 1 to 32, bestLap 136.034 to 148.553, _lastRace up to 28,799.697, lastEpochMs of 13 digits' },
  { fact: 'pitIn false for every bike, pitOut true for 26' },
  { fact: 'gapFirst "-" for the leader, "+96.2" for the second on the lead lap, "+17 Lp." for a bike 17 laps down' },
  { fact: '8,283 passings in 20 columns of equal length, in arrival order: 83 bike-and-lap pairs twice, not in time order, pit-in laps usually missing, lap-0 passings with a null race time and speed 0' },
  { fact: 'pit flags: 309 passings with pin (each with pout and poutf), poutf on 66 more (29 of them lap 0), pout without poutf on 52 (most after a poutf passing), pinf on one' },
  { fact: 'column ranges: lap 0-189, run 1-11, ss 1-50, t 136.034-6,009.278, i5 50.88-291.89, race up to 28,799.697, pos 1-50, pos_cat 1-32, spd 0-150.11, tst 0-25,398.989, di 1-3; i4 null more often than the other sectors' },
  { fact: 'a stop is a passing with pin whose run is one higher and ss 1, a long t and a larger tst', reading: 't is the time since the bike\'s previous reported passing, so a pit-out passing holds the unreported pit-in lap and the stop; a stint counts its passings and the missing pit-in lap' },
  { fact: 'bike 21 best sectors 37.696, 23.108, 49.781, 24.963 (theoretical lap 135.548)' },
  { fact: 'best top speeds: bike 30 290.9, bike 73 289.0, bike 21 286.1 km/h; 291.89 the best of the field' },
  { fact: 'bike 30 rider recap: two riders, 4h27 (56%) and 3h27 (44%)', reading: 'seat time counted line to line over the passings from lap 1 (lap 0 is before the start), nothing added after the last crossing of a stopped session; bike 30 stops on track six minutes before the end, in its unfinished eighth stint' },
  { fact: 'bike 30 stops of 42, 44, 43, 43, 44 and 44 s (6, mean 43 s), first stop R2→R3', reading: 'stop duration read from the increase of tst; tst is 0 on lap 0' },
  { fact: 'bike 73 has no lap-0 passing; its first stop is R1→R2' },
  { fact: 'fastest laps of the field: bike 21 lap 102 in 136.034 (its stint 5), then bike 37 lap 167 in 136.097' },
  { fact: 'bike 30 fuel: stints of 1 (lap 0), 33, 27, 33, 27, 23, 26 and 16 laps; the 33- and 27-lap ones stay (0.73 and 0.89 L/lap with 24 L), 26 and below are struck through' },
  { fact: 'a safety-car phase, retirements (the earliest after lap 12), rider changes at stops, tyre wear within stints' },
]);

// ---- the field --------------------------------------------------------------------------

// Numbers by class, fastest planned first.
const EWC_NUMBERS = [5, 1, 21, 37, 17, 29, 28, 73, 11, 18, 222, 125, 127, 30, 133, 136, 139, 12, 41, 44, 47, 50, 52, 55,
  60, 63, 66, 77, 81, 94, 24, 15];
const SST_NUMBERS = [109, 119, 0, 145, 158, 165, 169, 171, 172, 176, 186, 188, 191, 196, 199];
const EXP_NUMBERS = [333, 111, 828];

const TARGET_RECORDS = 8283;
const TARGET_BYTES = 783922;
const TARGET_PIT_INS = 309;
const REPEATED_PAIRS = 83;
const RE_EMITTED_BIKES = 34;
const TARGET_TOP_SPEED = 15011; // hundredths of km/h

const FLAG_MS = 28629697;
const COOL_DOWN_END_MS = 28799697;
const TIMING_STOP_MS = 28800000;
const FASTEST_FLOOR_MS = 136098;
const WINNER = 5;
const SECOND = 1;

const PLANTED = new Set([21, 30, 37, 73]);
// Bikes whose stints are planned one by one.
const FIXED_STOPS = new Map([[30, 6], [21, 7], [37, 7], [333, 5], [24, 5], [186, 10], [66, 0]]);

const session = sessionSettings({
  hours: 8,
  safetyCars: [[6600000, 7900000], [16900000, 18200000], [19100000, 20400000]],
});

function makeField(rng) {
  const numbers = [...EWC_NUMBERS, ...SST_NUMBERS, ...EXP_NUMBERS];
  const cats = [...EWC_NUMBERS.map(() => 'EWC'), ...SST_NUMBERS.map(() => 'SST'), ...EXP_NUMBERS.map(() => 'EXP')];
  const plans = numbers.map((number, index) => {
    const bikeRng = rng.fork(`plan ${number}`);
    const cat = cats[index];
    const classRank = cat === 'EWC' ? index : cat === 'SST' ? index - 32 : index - 47;
    const classBase = { EWC: 136000, SST: 140600, EXP: 141800 }[cat];
    const baseMs = classBase + classRank * 90 + bikeRng.between(0, 450);
    const drivers = [riderName(bikeRng), riderName(bikeRng), riderName(bikeRng)];
    let team = teamName(bikeRng);
    while (team.length > 40) team = teamName(bikeRng);
    return planBike({
      number, cat, team, brand: BRANDS[(index * 7 + bikeRng.below(3)) % BRANDS.length],
      tires: TYRES[bikeRng.below(TYRES.length)], drivers, grid: 0, baseMs, wearMs: bikeRng.between(90, 150),
      riderOffsetMs: [bikeRng.between(-500, 300), bikeRng.between(-300, 500), bikeRng.between(-200, 700)],
      vmax: (cat === 'EWC' ? 28400 : cat === 'SST' ? 27600 : 27300) + bikeRng.between(0, 600) - classRank * 8,
      stints: [{ laps: 1e9, rider: 0 }], standMs: [], lap0: null,
    });
  });
  // The grid follows the pace, give or take a few places.
  const gridRng = rng.fork('grid');
  const keyed = plans.map((plan, i) => ({ i, key: plan.baseMs + gridRng.between(0, 1800) }));
  keyed.sort((a, b) => a.key - b.key || a.i - b.i);
  keyed.forEach(({ i }, position) => {
    plans[i].grid = position + 1;
  });
  return plans;
}

// Stints for a bike that covers about `laps` laps with `stops` stops, riders taking
// turns; the last stop comes well before the end.
function evenStints(laps, stops, riders = 3, rng = null, first = 0) {
  const stints = [];
  const length = laps / (stops + 0.55);
  let used = 0;
  for (let i = 0; i < stops; i += 1) {
    const wobble = rng ? rng.between(-1, 1) : 0;
    const next = Math.round(length * (i + 1)) + wobble;
    stints.push({ laps: next - used, rider: (first + i) % riders });
    used = next;
  }
  stints.push({ laps: 1e9, rider: (first + stops) % riders });
  return stints;
}

function standTimes(rng, count) {
  return Array.from({ length: count }, () => rng.between(39000, 52000));
}

function planSpecialBikes(plans, rng) {
  const special = (number, fields) => Object.assign(plans.find((plan) => plan.number === number), fields);
  const r = (name) => rng.fork(`special ${name}`);
  // Bike 30: lap 0, seven racing stints of planned lengths, two riders, six stops of
  // 42 to 44 s, and a stop on track after lap 185.
  special(30, {
    lap0: { ms: 318412, i5: 14210 }, vmax: 29090,
    stints: [33, 27, 33, 27, 23, 26, 16].map((laps, i) => ({ laps, rider: i % 2 })),
    standMs: [42300, 43800, 43100, 42900, 44200, 43600], retireAfterLap: 185,
  });
  // Bike 21: lap 0, and its lap 102 in its fifth stint.
  special(21, {
    lap0: { ms: 301877, i5: 15020 }, vmax: 28610,
    stints: [26, 26, 26, 26, 27, 27, 26].map((laps, i) => ({ laps, rider: i % 3 })).concat([{ laps: 1e9, rider: 1 }]),
    standMs: standTimes(r(21), 8),
  });
  special(37, {
    lap0: { ms: 296544, i5: 13880 }, vmax: 28880,
    stints: [27, 26, 27, 26, 27, 26, 25].map((laps, i) => ({ laps, rider: (i + 1) % 3 })).concat([{ laps: 1e9, rider: 2 }]),
    standMs: standTimes(r(37), 8),
  });
  special(73, { lap0: null, vmax: 28900 });
  special(WINNER, { vmax: 29189 });
  // Ten stops, short stints, no lap 0.
  special(186, { lap0: null, stints: evenStints(176, 10, 3, r(86)), standMs: standTimes(r(86), 10) });
  // The earliest retirement, before any stop.
  special(66, { lap0: null, retireAfterLap: 12, stints: [{ laps: 1e9, rider: 0 }] });
  special(191, { retireAfterLap: 64 });
  special(44, { retireAfterLap: 101 });
  special(111, { retireAfterLap: 143 });
  special(52, { retireAfterLap: 131 });
  special(199, { retireAfterLap: 88 });
  // The garage bike: five long repairs between short runs.
  special(333, {
    lap0: null, baseMs: 137400,
    stints: [4, 3, 3, 3, 3].map((laps, i) => ({ laps, rider: i % 3 })).concat([{ laps: 1e9, rider: 2 }]),
    standMs: [5689000, 5150000, 4880000, 4920000, 4600000],
  });
  // The slowest of the field.
  special(828, { baseMs: 147300 });
  // A long stint through a safety-car phase.
  special(24, {
    stints: [25, 26, 51, 26, 27].map((laps, i) => ({ laps, rider: i % 3 })).concat([{ laps: 1e9, rider: 2 }]),
    standMs: standTimes(r(24), 6),
  });
  plans.find((plan) => plan.number === 196).drivers[2] = '';
  plans.find((plan) => plan.number === 172).team = 'Ombrix';
  plans.find((plan) => plan.number === 28).team = 'Escuderia Castellan Norrune Endurance Corse';
}

// ---- lap editing -------------------------------------------------------------------------

function lapOf(entry, number) {
  return entry.laps.find((lap) => lap.lap === number);
}

function endOf(entry, number) {
  const ends = crossingTimes(entry.laps);
  return ends[entry.laps.findIndex((lap) => lap.lap === number)];
}

// Laps a bike has crossed when the timing closes (its flag crossing included), and the
// lap of that flag crossing's index.
function flagIndex(entry) {
  const ends = crossingTimes(entry.laps);
  const index = ends.findIndex((end) => end > FLAG_MS);
  return index < 0 ? entry.laps.length - 1 : index;
}
function flagLap(entry) {
  return entry.laps.length ? entry.laps[flagIndex(entry)].lap : 0;
}
function flagEnd(entry) {
  return crossingTimes(entry.laps)[flagIndex(entry)];
}

// Adds `deltaMs` to the bike's racing laps between two laps (inclusive), spread evenly,
// leaving fixed laps alone and never taking a lap under the field's fastest.
function spread(entry, fromLap, toLap, deltaMs, filter = () => true) {
  const floorMs = FASTEST_FLOOR_MS + 40;
  const eligible = entry.laps.filter((lap) => lap.lap >= fromLap && lap.lap <= toLap && lap.kind === 'lap' && !lap.fixed &&
    filter(lap));
  const share = Math.trunc(deltaMs / Math.max(1, eligible.length));
  const candidates = eligible.filter((lap) => lap.ms + share > floorMs);
  if (candidates.length === 0) throw new Error(`no lap of bike ${entry.plan.number} to adjust by ${deltaMs} ms`);
  let left = deltaMs;
  candidates.forEach((lap, i) => {
    const part = i === candidates.length - 1 ? left : Math.trunc(deltaMs / candidates.length);
    lap.ms += part;
    left -= part;
  });
}

// Times the bike so that `lapNumber` is its flag crossing, `afterMs` after the flag.
function finishOnLap(entry, lapNumber, afterMs) {
  spread(entry, 2, lapNumber - 1, FLAG_MS + afterMs - endOf(entry, lapNumber));
}

function resimulate(entry, rng) {
  entry.laps = simulateBike(entry.plan, session, rng.fork(`laps ${entry.index}`));
}

// ---- building -----------------------------------------------------------------------------

export function buildDemonstration() {
  const rng = new Random(DEMONSTRATION_SEED);
  const plans = makeField(rng);
  planSpecialBikes(plans, rng);

  // Lap-0 passings: 29 bikes, never bike 73 nor the bikes planned without one.
  const lapZeroRng = rng.fork('lap zero');
  const withoutLapZero = new Set([73, 186, 66, 333]);
  const candidates = plans.filter((plan) => !withoutLapZero.has(plan.number) && !plan.lap0);
  const planned = plans.filter((plan) => plan.lap0).length;
  for (const plan of lapZeroRng.shuffle(candidates).slice(0, 29 - planned)) {
    plan.lap0 = { ms: lapZeroRng.between(240000, 420000), i5: lapZeroRng.between(12000, 17000) };
  }

  // A rough plan of six stops gives each bike's reach; the pace is then set so that the
  // winner's 188th lap ends near the flag.
  for (const plan of plans) {
    if (FIXED_STOPS.has(plan.number)) continue;
    plan.stints = evenStints(Math.min(180, plan.retireAfterLap ?? 180), 6, 3, rng.fork(`rough ${plan.number}`));
    plan.standMs = standTimes(rng.fork(`stand ${plan.number}`), 12);
  }
  calibratePace(plans, rng);
  const field = runField(plans, session, rng);
  const entry = (number) => field.find((e) => e.plan.number === number);
  calibrateBike30(entry(30), rng);

  planStops(field, rng);
  planLastStints(field, rng);
  planRideThroughs(field, rng);
  const lapOne = rng.fork('lap one').shuffle(field.filter((e) => e.plan.lap0 && !PLANTED.has(e.plan.number)));
  for (const e of lapOne.slice(0, 20)) e.plan.pitOutLaps.add(1);

  tuneTimes(field, rng);
  session.lapLengthMm = lapLengthForTopSpeed(field);
  const extras = planReporting(field, rng);
  reportInLaps(field, extras, rng);
  return tuneSize(field, extras);
}

function calibratePace(plans, rng) {
  const index = plans.findIndex((plan) => plan.number === WINNER);
  for (let round = 0; round < 4; round += 1) {
    const entry = { plan: plans[index], index, laps: [] };
    resimulate(entry, rng);
    const shift = Math.round((FLAG_MS - endOf(entry, 188)) / 188);
    for (const plan of plans) if (plan.number !== 30) plan.baseMs += shift;
  }
}

// Bike 30 stops on track after lap 185, some six minutes before the end.
function calibrateBike30(entry, rng) {
  for (let round = 0; round < 4; round += 1) {
    resimulate(entry, rng);
    entry.plan.baseMs += Math.round((28440000 - endOf(entry, 185)) / 185);
  }
  resimulate(entry, rng);
}

// 309 stops in all: the bikes not planned one by one share what the others leave, by
// how far they get, and the record count is brought near its figure by how long the
// retiring bike 44 lasts.
function planStops(field, rng) {
  const reach = (e) => Math.min(flagLap(e), e.plan.retireAfterLap ?? 1e9);
  const free = field.filter((e) => !FIXED_STOPS.has(e.plan.number));
  const fixedCount = [...FIXED_STOPS.values()].reduce((a, b) => a + b, 0);
  // Passings once every pit-in lap is missing, before repeats: laps covered, lap 0s,
  // less the pit-in laps.
  const baseRecords = () => field.reduce((sum, e) => sum + reach(e) + (e.plan.lap0 ? 1 : 0), 0) - TARGET_PIT_INS;
  const forty = field.find((e) => e.plan.number === 44);
  const wanted = TARGET_RECORDS - REPEATED_PAIRS - 45;
  forty.plan.retireAfterLap = Math.max(40, Math.min(175, forty.plan.retireAfterLap + wanted - baseRecords()));
  const laps = free.map(reach);
  const total = laps.reduce((a, b) => a + b, 0);
  const share = TARGET_PIT_INS - fixedCount;
  const stops = laps.map((l) => Math.floor((l * share) / total));
  let shortfall = share - stops.reduce((a, b) => a + b, 0);
  for (let i = 0; shortfall > 0; i = (i + 1) % free.length) {
    if (laps[i] > 100) {
      stops[i] += 1;
      shortfall -= 1;
    }
  }
  free.forEach((e, i) => {
    e.plan.stints = evenStints(laps[i], stops[i], 3, rng.fork(`stints ${e.plan.number}`), rng.fork(`first ${e.plan.number}`).below(3));
    e.plan.standMs = standTimes(rng.fork(`stand ${e.plan.number}`), stops[i] + 2);
    resimulate(e, rng);
  });
}

// Stints built so that the stop at `outLap` is the last, keeping the bike's stop count.
function stintsEndingWith(plan, outLap, stops) {
  const before = evenStints(outLap - 1, stops - 1, 3, null).slice(0, -1);
  const used = before.reduce((sum, stint) => sum + stint.laps, 0);
  return [...before, { laps: outLap - 1 - used, rider: (stops - 1) % 3 }, { laps: 1e9, rider: stops % 3 }];
}

// Bike 12 is 47 laps into its last stint at the flag; bike 15 crosses the line for the
// last time on its way out of its final stop.
function planLastStints(field, rng) {
  const stopsOf = (e) => e.plan.stints.length - 1;
  const twelve = field.find((e) => e.plan.number === 12);
  twelve.plan.stints = stintsEndingWith(twelve.plan, flagLap(twelve) - 46, stopsOf(twelve));
  resimulate(twelve, rng);
  const fifteen = field.find((e) => e.plan.number === 15);
  for (let round = 0; round < 8; round += 1) {
    const index = flagIndex(fifteen);
    const lap = fifteen.laps[index];
    if (lap.pitOut && flagEnd(fifteen) < TIMING_STOP_MS - 40000) break;
    const target = lap.pitOut ? lap.lap - 1 : lap.lap;
    fifteen.plan.stints = stintsEndingWith(fifteen.plan, target, stopsOf(fifteen));
    resimulate(fifteen, rng);
  }
}

// 37 ride-throughs: pit-lane passages without a stop, flagged pit exit; the passing after
// seven of them carries the pit exit too, one of those being a bike's very last.
function planRideThroughs(field, rng) {
  const ride = rng.fork('ride throughs');
  const excluded = new Set([...PLANTED, WINNER, SECOND, 12, 15, 333, 66, 186, 828, 158]);
  const ends = new Map(field.map((e) => [e, crossingTimes(e.laps)]));
  const finishers = field.filter((e) => e.plan.retireAfterLap === null && !excluded.has(e.plan.number));
  const last = finishers.find((e) => {
    const index = flagIndex(e);
    const end = ends.get(e);
    return e.laps[index].kind === 'lap' && e.laps[index - 1].kind === 'lap' && end[index - 1] < FLAG_MS - 40000 &&
      end[index] < FLAG_MS + 100000;
  });
  addRideThrough(last.laps[flagIndex(last) - 1]);
  last.plan.pitOutLaps.add(last.laps[flagIndex(last)].lap);
  last.finalRideThrough = true;
  let placed = 1;
  let followers = 1;
  const candidates = field.filter((e) => !excluded.has(e.plan.number) && e !== last);
  for (let round = 0; placed < 37 && round < 10000; round += 1) {
    const e = candidates[round % candidates.length];
    const reach = Math.min(flagLap(e), e.plan.retireAfterLap ?? 1e9) - 6;
    const lapNumber = ride.between(10, Math.max(11, reach));
    const lap = lapOf(e, lapNumber);
    const next = lapOf(e, lapNumber + 1);
    if (!lap || !next || lapNumber >= reach || lap.kind !== 'lap' || next.kind !== 'lap' || lap.rideThrough ||
      lapOf(e, lapNumber - 1)?.rideThrough || next.rideThrough) continue;
    addRideThrough(lap);
    if (followers < 7) {
      e.plan.pitOutLaps.add(lapNumber + 1);
      followers += 1;
    }
    placed += 1;
  }
}

// The figures carried by times: the record laps, the slowest best lap, the garage bike,
// top speeds, bike 30's seat times, the winner, the second, the laps-down bike and bike
// 15's last passing.
function tuneTimes(field, rng) {
  const entry = (number) => field.find((e) => e.plan.number === number);
  const clampRng = rng.fork('clamp');
  for (const e of field) {
    for (const lap of e.laps) {
      if (lap.kind !== 'sc' && lap.ms < FASTEST_FLOOR_MS + 30) lap.ms = FASTEST_FLOOR_MS + 30 + clampRng.between(0, 600);
    }
  }
  const slowest = entry(828);
  for (const lap of slowest.laps) if (lap.ms < 148600) lap.ms = 148600 + clampRng.between(0, 900);
  const slowestBest = slowest.laps.filter((lap) => lap.kind === 'lap').sort((a, b) => a.ms - b.ms)[0];
  slowestBest.ms = 148553;
  slowestBest.fixed = true;

  const recordLap = (number, lapNumber, ms) => {
    const lap = lapOf(entry(number), lapNumber);
    if (lap.kind !== 'lap') throw new Error(`lap ${lapNumber} of bike ${number} is not a racing lap`);
    lap.ms = ms;
    lap.fixed = true;
  };
  recordLap(21, 102, 136034);
  recordLap(37, 167, 136097);

  const garage = entry(333);
  {
    const outLaps = garage.laps.filter((lap) => lap.pitOut);
    const [longest, second] = outLaps;
    const inLap = garage.laps[longest.lap - 2];
    const change = 6009278 - (inLap.ms + longest.ms);
    longest.ms += change;
    longest.standMs += change;
    longest.fixed = true;
    longest.i5 = 5088;
    const totalStand = outLaps.reduce((sum, lap) => sum + lap.standMs, 0);
    second.standMs += 25398989 - totalStand;
    second.ms += 25398989 - totalStand;
  }

  for (const e of field) {
    if (e.plan.vmax === null) continue;
    for (const lap of e.laps) if (lap.i5 !== null && lap.i5 >= e.plan.vmax) lap.i5 = e.plan.vmax - 40;
    const racing = e.laps.filter((lap) => lap.kind === 'lap' && lap.i5 !== null && lap.lap > 3);
    if (racing.length) racing[Math.floor(racing.length / 2)].i5 = e.plan.vmax;
  }

  // Bike 30's riders, line to line from lap 1.
  const thirty = entry(30);
  const seat = (rider) => {
    let total = 0;
    let previous = 0;
    const ends = crossingTimes(thirty.laps);
    thirty.laps.forEach((lap, i) => {
      if (!lap.reported) return;
      if (lap.rider === rider) total += ends[i] - previous;
      previous = ends[i];
    });
    return total;
  };
  spread(thirty, 2, 185, 16020400 - seat(0), (lap) => lap.rider === 0);
  spread(thirty, 2, 185, 12419600 - seat(1), (lap) => lap.rider === 1);

  // The winner's flag lap and cool-down lap; the second 96.2 s behind; everyone else on
  // the lead lap further back.
  const winner = entry(WINNER);
  spread(winner, 2, 187, FLAG_MS - endOf(winner, 188));
  const coolDown = lapOf(winner, 189);
  coolDown.ms = COOL_DOWN_END_MS - FLAG_MS;
  coolDown.kind = 'cooldown';
  coolDown.fixed = true;
  const second = entry(SECOND);
  spread(second, 2, 188, FLAG_MS + 96230 - endOf(second, 188));
  const leadLap = field.filter((e) => e !== winner && e !== second && endOf(e, 188) !== undefined &&
    endOf(e, 188) < FLAG_MS + 100000);
  leadLap.sort((a, b) => endOf(a, 188) - endOf(b, 188));
  leadLap.forEach((e, rank) => spread(e, 2, 187, FLAG_MS + 100000 + 7000 * rank - endOf(e, 188)));

  // Bike 158 finishes 17 laps down after a long repair; bike 12 47 laps into its last stint.
  const down = entry(158);
  const outLaps = down.laps.filter((lap) => lap.pitOut);
  const repair = outLaps[Math.floor(outLaps.length / 2)];
  const extra = (flagLap(down) - 171) * 146000;
  repair.ms += extra;
  repair.standMs += extra;
  finishOnLap(down, 171, 40000);
  const twelve = entry(12);
  finishOnLap(twelve, stintSpans(twelve.plan).at(-1).first + 46, 30000);

  // Bike 15 comes out of its last stop two minutes after the flag.
  const fifteen = entry(15);
  const out = fifteen.laps[flagIndex(fifteen)];
  spread(fifteen, 2, out.lap - 3, FLAG_MS + 120000 - endOf(fifteen, out.lap));
}

// The length of a lap as the timing counts it for the average speed, chosen so that the
// best average of the race reads 150.11 km/h.
function lapLengthForTopSpeed(field) {
  let best = null;
  for (const e of field) {
    const ends = crossingTimes(e.laps);
    const count = flagIndex(e) + 1;
    for (let i = 0; i < count; i += 1) {
      const ratio = e.laps[i].lap / ends[i];
      if (!best || ratio > best.lap / best.end) best = { lap: e.laps[i].lap, end: ends[i] };
    }
  }
  let length = Math.ceil(((TARGET_TOP_SPEED - 0.5) * best.end) / (best.lap * 360));
  while (Math.round((best.lap * length * 360) / best.end) < TARGET_TOP_SPEED) length += 1;
  return length;
}

// Which passings the timing reports twice or late, and the re-emissions after the flag.
function planReporting(field, rng) {
  const report = rng.fork('reporting');
  const fifteen = field.find((e) => e.plan.number === 15);
  const finishers = field.filter((e) => e.plan.retireAfterLap === null && !PLANTED.has(e.plan.number) &&
    e.plan.number !== WINNER && e.plan.number !== 333 && !e.finalRideThrough && e !== fifteen);
  const reEmitted = [{ number: 15, stalePitOut: true }];
  for (const e of report.shuffle(finishers).slice(0, RE_EMITTED_BIKES - 1)) {
    reEmitted.push({ number: e.plan.number, stalePitOut: reEmitted.length < 25 });
  }
  const repeats = [];
  const seen = new Set();
  const repeatable = field.filter((e) => !PLANTED.has(e.plan.number) && e.plan.number !== 333 && e.laps.length > 30);
  while (repeats.length < REPEATED_PAIRS - RE_EMITTED_BIKES) {
    const e = report.pick(repeatable);
    const lapNumber = report.between(5, Math.min(flagLap(e), e.plan.retireAfterLap ?? 1e9) - 10);
    const lap = lapOf(e, lapNumber);
    const key = `${e.plan.number}/${lapNumber}`;
    if (!lap || lap.kind !== 'lap' || lap.rideThrough || seen.has(key) || e.plan.pitOutLaps.has(lapNumber)) continue;
    seen.add(key);
    repeats.push({ number: e.plan.number, lap: lapNumber, after: report.between(0, 6) });
  }
  const lateArrivals = [];
  for (let i = 0; i < 70; i += 1) {
    const e = report.pick(field);
    lateArrivals.push({ number: e.plan.number, lap: report.between(2, Math.max(3, e.laps.length - 2)), by: report.between(1, 3) });
  }
  return {
    flagMs: FLAG_MS, leaderLap: 188, stopMs: TIMING_STOP_MS, coolDown: new Set([WINNER]), reEmitted, repeats,
    lateArrivals, pinf: [{ bike: 41, stop: 2 }],
  };
}

// Exactly 8,283 passings: a few pit-in laps are reported after all.
function reportInLaps(field, extras, rng) {
  let missing = TARGET_RECORDS - assembleSession(field, session, extras).cols.n.length;
  if (missing < 0 || missing > 120) throw new Error(`the field holds ${-missing} passings too many`);
  const candidates = [];
  for (const e of field) {
    if ([...PLANTED, 333, 15, 158, 24, 12].includes(e.plan.number)) continue;
    const reach = Math.min(flagLap(e), e.plan.retireAfterLap ?? 1e9);
    for (const lap of e.laps) if (!lap.reported && lap.lap < reach) candidates.push(lap);
  }
  for (const lap of rng.fork('reported in-laps').shuffle(candidates)) {
    if (missing === 0) break;
    lap.reported = true;
    missing -= 1;
  }
  if (missing !== 0) throw new Error(`${missing} passings short`);
}

// Assembles the session and plants bike 21's best sectors, keeping every lap's sectors
// adding up to its time.
function assemble(field, extras) {
  const snapshot = assembleSession(field, session, extras);
  plantSectors(snapshot, 21, [37696, 23108, 49781, 24963]);
  return snapshot;
}

function plantSectors(snapshot, number, targets) {
  const { cols } = snapshot;
  const keys = ['i1', 'i2', 'i3', 'i4'];
  const rows = [];
  for (let k = 0; k < cols.n.length; k += 1) if (cols.n[k] === number && cols.lap[k] > 0) rows.push(k);
  const ms = (value) => (value === null ? null : Math.round(value * 1000));
  const fit = (k, fixed) => {
    const parts = keys.map((key) => ms(cols[key][k]));
    if (fixed) parts[fixed.sector] = fixed.value;
    const floor = (s) => (fixed && fixed.sector === s ? fixed.value : targets[s] + 1);
    for (let s = 0; s < 4; s += 1) {
      if (parts[s] === null || parts[s] >= floor(s)) continue;
      const deficit = floor(s) - parts[s];
      let donor = -1;
      for (let o = 0; o < 4; o += 1) {
        if (o === s || parts[o] === null) continue;
        if (donor < 0 || parts[o] - floor(o) > parts[donor] - floor(donor)) donor = o;
      }
      parts[s] += deficit;
      parts[donor] -= deficit;
    }
    if (fixed) {
      // The planted sector is exact; what it changed goes to the other sectors.
      const total = ms(cols.t[k]);
      const others = parts.reduce((sum, part, s) => (s === fixed.sector ? sum : sum + part), 0);
      let donor = (fixed.sector + 2) % 4;
      parts[donor] += total - fixed.value - others;
      if (parts[donor] < floor(donor)) donor = -1;
      if (donor < 0) throw new Error('planted sector does not fit its lap');
    }
    keys.forEach((key, s) => {
      cols[key][k] = parts[s] === null ? null : parts[s] / 1000;
    });
  };
  const full = rows.filter((k) => keys.every((key) => cols[key][k] !== null) && cols.pin[k] === 0 && cols.poutf[k] === 0 &&
    cols.pout[k] === 0 && cols.t[k] < 200 && cols.lap[k] !== 102);
  full.sort((a, b) => cols.t[a] - cols.t[b]);
  const planted = new Map(targets.map((value, sector) => [full[sector * 7 + 3], { sector, value }]));
  for (const k of rows) fit(k, planted.get(k) ?? null);
}

// Exactly 783,922 bytes: the riders' given names take up what is left, a few letters
// here and there.
function tuneSize(field, extras) {
  let snapshot = assemble(field, extras);
  let difference = TARGET_BYTES - Buffer.byteLength(serializeSession(snapshot));
  const byLength = new Map();
  for (const name of GIVEN_NAMES) {
    const length = Buffer.byteLength(name);
    if (!byLength.has(length)) byLength.set(length, []);
    byLength.get(length).push(name);
  }
  const riders = field.flatMap((e) => e.plan.drivers.map((name, i) => ({ plan: e.plan, i }))).filter(({ plan, i }) => plan.drivers[i]);
  for (let round = 0; round < riders.length * 3 && difference !== 0; round += 1) {
    const { plan, i } = riders[(round * 37) % riders.length];
    const words = plan.drivers[i].split(' ');
    const given = words.pop();
    const length = Buffer.byteLength(given);
    const step = Math.sign(difference);
    const choices = byLength.get(length + step);
    if (!choices) continue;
    plan.drivers[i] = `${words.join(' ')} ${choices[(round * 7 + length) % choices.length]}`;
    difference -= step;
  }
  snapshot = assemble(field, extras);
  return snapshot;
}

// The demonstration session as the program carries it. Throws when a planted figure
// does not hold, so that a changed generator cannot write a wrong session.
export function buildDemonstrationText() {
  const snapshot = buildDemonstration();
  const text = serializeSession(snapshot);
  const failures = demonstrationFailures(snapshot, text);
  if (failures.length) throw new Error(`the demonstration session misses its figures:\n- ${failures.join('\n- ')}`);
  return text;
}
