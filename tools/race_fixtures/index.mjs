// Race fixtures for the tests, and the demonstration session the program carries.
//
//   makeRace({ seed, hours = 8, count = 50, classes, numbers, event, circuit })
//       a whole endurance race as a SessionSnapshot; makeRace({ hours: 24 }) is a
//       24-hour race of 50 bikes (some 28,000 passings)
//       safetyCars: [[fromMs, toMs]] in place of the one at 30 % of the race ([[0, 900000]]:
//       a start behind the Safety Car); redFlags: [[fromMs, toMs]]: the bikes return to the
//       pit lane (a pit-in lap the timing leaves out) and leave it at the restart; the
//       session then carries its flag history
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
  safetyCars, redFlags = [] } = {}) {
  const rng = new Random(`race ${seed}`);
  const session = sessionSettings({ hours, event, circuit, redFlags, ...(safetyCars ? { safetyCars } : {}) });
  const field = runField(planField(rng, { count, classes, numbers, hours }), session, rng);
  return assembleSession(field, session);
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
