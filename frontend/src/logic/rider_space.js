// The rider space's figures: what the team manager publishes for the riders' phones,
// taken from the analysis views' own models (the consistency table by rider and by
// stint, the best sectors, the top speeds, the clean lap times), never from the page's
// markup, the notes or the settings. Only aggregated race figures leave: no API key, no
// note, nothing typed by the user. Also the invitation form's limits.
import { bestSectorsTable } from './best_sectors.js';
import { cleanLaps } from './clean_laps.js';
import { regularityTable } from './regularity.js';
import { topSpeedTable } from './top_speed.js';
import { bikeData } from './view_data.js';

export const PUBLISH_INTERVAL_MS = 60_000;
// The lap-time history keeps the last laps of each bike, enough for the phone's chart
// and well inside the server's 2 MB.
export const HISTORY_LAPS = 400;

// The six axes of a bike's profile, each 0 to 100 against the field (100: the best).
export const PROFILE_AXES = Object.freeze(['pace', 'bestLap', 'consistency', 'sectors', 'topSpeed', 'stints']);

const text = (value) => (typeof value === 'string' ? value : value === null || value === undefined ? '' : String(value));

// Where a value stands between the field's worst and best: 100 for the best, 0 the worst.
function score(value, values, lowerIsBetter) {
  const present = values.filter(Number.isFinite);
  if (!Number.isFinite(value) || !present.length) return null;
  const best = lowerIsBetter ? Math.min(...present) : Math.max(...present);
  const worst = lowerIsBetter ? Math.max(...present) : Math.min(...present);
  if (best === worst) return 100;
  return Math.round(((value - worst) / (best - worst)) * 100);
}

// The document the server keeps for the race: {race, bikes}; null when no bike has a lap.
export function riderSpaceAggregates(view, { percent = 10 } = {}) {
  const race = view?.snapshot?.race ?? {};
  const numbers = (view?.snapshot?.bikes ?? []).map((bike) => bike.number).filter((number) => bikeData(view, number));
  if (!numbers.length) return null;
  const options = { percent, exclude: true };
  const byRider = regularityTable(view, numbers, { ...options, group: 'rider' }).rows;
  const byStint = regularityTable(view, numbers, { ...options, group: 'stint' }).rows;
  const byBike = regularityTable(view, numbers, { ...options, group: 'team' }).rows;
  const sectors = bestSectorsTable(view, numbers, { ...options, value: 'best', group: 'bike' }).rows;
  const speeds = topSpeedTable(view, numbers, { ...options, value: 'best', group: 'bike', gap: 'none' }).rows;

  const bikes = numbers.map((number) => {
    const data = bikeData(view, number);
    const laps = cleanLaps(data.history, percent, { exclude: true });
    const whole = byBike.find((row) => row.number === number) ?? null;
    const sector = sectors.find((row) => row.number === number) ?? null;
    const speed = speeds.find((row) => row.number === number) ?? null;
    return {
      number,
      team: text(data.bike.team),
      cat: text(data.bike.cat),
      bestLapMs: laps.length ? Math.min(...laps.map((lap) => lap.ms)) : null,
      meanMs: whole?.mean ?? null,
      sigmaMs: whole?.sigma ?? null,
      riders: byRider.filter((row) => row.number === number)
        .map((row) => ({ name: text(row.name), laps: row.laps, meanMs: row.mean, sigmaMs: row.sigma })),
      stints: byStint.filter((row) => row.number === number)
        .map((row) => ({ stint: row.stint, rider: text(row.name), laps: row.laps, meanMs: row.mean, sigmaMs: row.sigma })),
      sectorsMs: sector ? [...sector.values] : [],
      theoreticalMs: sector?.theoretical ?? null,
      topSpeedKmh: speed?.speed ?? null,
      history: laps.slice(-HISTORY_LAPS).map((lap) => [lap.lap, lap.ms]),
      stintCount: data.history.stints.filter((stint) => !stint.lap0).length,
    };
  });
  const field = (key) => bikes.map((bike) => bike[key]);
  for (const bike of bikes) {
    bike.profile = {
      pace: score(bike.meanMs, field('meanMs'), true),
      bestLap: score(bike.bestLapMs, field('bestLapMs'), true),
      consistency: score(bike.sigmaMs, field('sigmaMs'), true),
      sectors: score(bike.theoreticalMs, field('theoreticalMs'), true),
      topSpeed: score(bike.topSpeedKmh, field('topSpeedKmh'), false),
      stints: score(bike.stints.length ? Math.max(...bike.stints.map((s) => s.laps)) : null, bikes.map((b) => (b.stints.length ? Math.max(...b.stints.map((s) => s.laps)) : null)), false),
    };
  }
  return {
    race: { name: text(race.name), event: text(race.event_name), session: text(race.session_type), circuit: text(race.circuit) },
    bikes,
  };
}

// The invitation form: days 0 to 3650, uses 0 to 999, whole numbers typed as such.
export const INVITE_LIMITS = Object.freeze({ days: [0, 3650], maxUses: [0, 999] });
export const LABEL_MAX = 60;

// The form's texts to {label, days, maxUses}, or {error: field} for the first refused.
export function readInviteForm({ label = '', days = '', maxUses = '' }) {
  const whole = (value, [min, max]) => {
    const trimmed = String(value).trim();
    if (!/^\d{1,4}$/.test(trimmed)) return null;
    const number = Number(trimmed);
    return number >= min && number <= max ? number : null;
  };
  const cleanLabel = String(label).trim();
  if (cleanLabel.length > LABEL_MAX) return { error: 'label' };
  const dayCount = whole(days, INVITE_LIMITS.days);
  if (dayCount === null) return { error: 'days' };
  const uses = whole(maxUses, INVITE_LIMITS.maxUses);
  if (uses === null) return { error: 'maxUses' };
  return { label: cleanLabel, days: dayCount, maxUses: uses };
}

// An invitation the server answered, kept only under known names and shapes.
export function readInvite(value) {
  if (!value || typeof value !== 'object') return null;
  const code = typeof value.code === 'string' && /^[A-Z]{4}-[A-Z]{4}$/.test(value.code) ? value.code : null;
  if (!code) return null;
  const count = (v) => (Number.isInteger(v) && v >= 0 ? v : 0);
  return {
    code,
    label: text(value.label).slice(0, LABEL_MAX),
    days: count(value.days),
    maxUses: count(value.maxUses),
    uses: count(value.uses),
    expiresAt: typeof value.expiresAt === 'string' ? value.expiresAt : null,
  };
}
