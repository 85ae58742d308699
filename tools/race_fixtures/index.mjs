// Race fixtures for the tests, and the demonstration session the program carries.
//
//   makeRace({ seed, hours = 8, count = 50, classes, numbers, event, circuit, safetyCars, redFlags, wet, slipstream,
//              adjust })
//       a whole endurance race as a SessionSnapshot; makeRace({ hours: 24 }) is a
//       24-hour race of 50 bikes (some 28,000 passings)
//       safetyCars: [[fromMs, toMs]] in place of the one at 30 % of the race ([[0, 900000]]:
//       a start behind the Safety Car); redFlags: [[fromMs, toMs]]: the bikes return to the
//       pit lane (a pit-in lap the timing leaves out) and leave it at the restart; the
//       session then carries its flag history
//       wet: [[fromMs, toMs, slowdownThousandths = 120]] periods of rain (laps started
//            then are slower, top speeds lower; the timing says nothing of the weather)
//       slipstream: [[leader, follower, gapMs]] the follower rides the leader's laps
//            gapMs behind it from the start, with the tow's extra top speed
//       adjust(plans) changes the planned field before it runs (planBike's fields:
//            drivers, stints, standMs, …), e.g. a bike of one rider
//   makeQualifying({ seed, count, classes, numbers, event, name, group, riders })
//       an endurance qualifying session: each rider of a bike runs one short run (out
//       lap, flying laps, in lap); group (1 blue, 2 yellow, 3 red, 4 green) makes the
//       session of one riders' colour group, where only that rider runs and the timing
//       gives no rider index; riders: {number: how many riders that bike has};
//       drivers: {number: [names]} the bike's riders by name (those of a race, say)
//   makeNationalSession({ seed, kind = 'race' | 'practice' | 'qualifying', minutes, count,
//                         numbers, series = 'fsbk', outLapMs = 0 })
//       a national-series sprint session: three sectors, one rider a bike, no stops,
//       tyres or top speed; practice and qualifying are ordered by best lap; outLapMs: the
//       bikes leave the pits, their first lap that much slower than a flying one
//   numbers may carry a suffix; each is a bike of its own:
//       makeNationalSession({ kind: 'practice', numbers: ['37', '37T', '37T2', '12'] })
//   demonstrationSession()  a fresh copy of the demonstration session
//   demonstrationText()     its exact bytes, as `load_demo_data` answers them
//   serializeSession(s)     compact JSON, members in the snapshot's order
//   PLANTED_FACTS, demonstrationFailures(snapshot, text)
//   passingsOf, lapsOf, stintsOf, stopsOf, seatTimes, bestSectors: readings of one bike
//
// The same options always give the same session; no clock is read.

import { PLANTED_FACTS, buildDemonstration, buildDemonstrationText } from './demonstration.mjs';
import { bestSectors, demonstrationFailures, lapsOf, passingsOf, seatTimes, stintsOf, stopsOf } from './facts.mjs';
import { Random } from './random.mjs';
import { assembleSession, planField, runField, serializeSession, sessionSettings } from './race.mjs';

export {
  PLANTED_FACTS, bestSectors, demonstrationFailures, lapsOf, passingsOf, seatTimes, serializeSession, stintsOf, stopsOf,
};

export function makeRace({ seed = 1, hours = 8, count = 50, classes = { EWC: 32, SST: 15, EXP: 3 }, numbers = null,
  event = hours === 8 ? 'Suzuka 8 Hours' : `${hours} Heures Motos`, circuit = hours === 8 ? 'Suzuka' : 'Le Mans',
  safetyCars, redFlags = [], wet = [], slipstream = [], adjust = null } = {}) {
  const rng = new Random(`race ${seed}`);
  const session = sessionSettings({ hours, event, circuit, redFlags, wet, ...(safetyCars ? { safetyCars } : {}) });
  const plans = planField(rng, { count, classes, numbers, hours });
  if (adjust) adjust(plans);
  for (const [leader, follower] of slipstream) {
    const lead = plans.find((plan) => plan.number === leader);
    const tail = plans.find((plan) => plan.number === follower);
    // The same strategy as the bike it follows, its own riders.
    Object.assign(tail, { stints: lead.stints.map((stint) => ({ ...stint })), standMs: lead.standMs.slice(), lap0: null,
      retireAfterLap: lead.retireAfterLap });
  }
  const field = runField(plans, session, rng);
  for (const [leader, follower, gapMs] of slipstream) {
    const lead = field.find((entry) => entry.plan.number === leader);
    const tail = field.find((entry) => entry.plan.number === follower);
    tail.laps = lead.laps.map((lap, index) => ({
      ...lap, ms: lap.ms + (index === 0 ? gapMs : 0), i5: lap.i5 === null ? null : lap.i5 + 180,
      rider: tail.plan.stints[lap.stint]?.rider ?? 0, nulls: lap.nulls.slice(), sectorNoise: lap.sectorNoise.slice(),
    }));
  }
  return assembleSession(field, session);
}

// An endurance qualifying session of about 40 minutes.
export function makeQualifying({ seed = 1, count = 12, classes = { EWC: 6, SST: 6 }, numbers = null,
  event = 'Suzuka 8 Hours', name = 'Qualif 1', group = null, riders = {}, drivers = {} } = {}) {
  const rng = new Random(`qualifying ${seed} ${name}`);
  const session = sessionSettings({
    name, sessionType: 'qualifying', event, circuit: 'Suzuka', durationMs: 2400000, preStartMs: 0,
    elapsedMs: 2400000, simulateUntilMs: 2700000, standingStart: false, safetyCars: [], order: 'best-lap',
  });
  const plans = planField(rng, { count, classes, numbers, hours: 0.75 });
  for (const plan of plans) {
    if (drivers[plan.number]) plan.drivers = drivers[plan.number].slice();
    const own = riders[plan.number];
    if (own !== undefined) plan.drivers = plan.drivers.slice(0, own).concat(Array.from({ length: Math.max(0, own - plan.drivers.length) }, (_, i) => `EXTRA${i} Rider`));
    const runners = group === null ? plan.drivers.map((_, index) => index) : (group <= plan.drivers.length ? [group - 1] : []);
    const RUN = 5;
    plan.stints = runners.map((rider) => ({ laps: RUN, rider }));
    plan.stints.push({ laps: 1e9, rider: runners[runners.length - 1] ?? 0 });
    plan.standMs = plan.stints.map(() => 30000);
    plan.retireAfterLap = runners.length ? runners.length * RUN - 1 : 0;
    plan.lap0 = null;
  }
  const field = runField(plans.filter((plan) => plan.retireAfterLap > 0), session, rng);
  const snapshot = assembleSession(field, session);
  // A colour group's session: the timing gives no rider index.
  if (group !== null) snapshot.cols.di = snapshot.cols.di.map(() => null);
  return snapshot;
}

const NATIONAL_KINDS = {
  race: { name: 'Course', order: 'race', standingStart: true },
  practice: { name: 'Essais', order: 'best-lap', standingStart: false },
  qualifying: { name: 'Qualifications', order: 'best-lap', standingStart: false },
};

export function makeNationalSession({ seed = 1, kind = 'race', minutes = kind === 'race' ? 25 : 30, count = 20,
  numbers = null, series = 'fsbk', classes = { SBK: count }, outLapMs = 0 } = {}) {
  const shape = NATIONAL_KINDS[kind];
  if (!shape) throw new Error(`unknown session kind ${kind}`);
  const rng = new Random(`national ${series} ${kind} ${seed}`);
  const bikes = numbers ? numbers.length : count;
  const durationMs = minutes * 60000;
  const session = sessionSettings({
    name: shape.name, sessionType: kind, event: series === 'fsbk' ? 'Superbike, manche 3' : 'Promosport, manche 3',
    circuit: 'Val-Clair', source: series, durationMs, preStartMs: 0, elapsedMs: durationMs,
    simulateUntilMs: durationMs + 300000, lapLengthMm: 3636000, sectors: 3, pitFlags: false,
    standingStart: shape.standingStart, safetyCars: [], order: shape.order, outLapMs,
  });
  const plans = planField(rng, { count: bikes, classes: { ...classes, SBK: Math.max(classes.SBK ?? 0, 0) }, numbers,
    hours: minutes / 60, national: true });
  for (const plan of plans) plan.baseMs -= 50000;
  return assembleSession(runField(plans, session, rng), session);
}

export function demonstrationSession() {
  return buildDemonstration();
}

export function demonstrationText() {
  return buildDemonstrationText();
}
