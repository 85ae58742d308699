// A race of the generator as a live source holds it `polls` polls of `pollSeconds` before
// its last passing, and those polls (every bike's header with each), for the page benchmarks.
import { makeRace } from '../../tools/race_fixtures/index.mjs';

export function followedRace(hours, { polls: count, pollSeconds, selected }) {
  const race = makeRace({ hours });
  const { cols } = race;
  const order = [...cols.race.keys()].filter((k) => cols.race[k] !== null).sort((a, b) => cols.race[a] - cols.race[b]);
  const cut = cols.race[order[order.length - 1]] - pollSeconds * count;
  const pick = (rows) => Object.fromEntries(Object.entries(cols).map(([key, column]) => [key, rows.map((k) => column[k])]));
  const clock = (seconds) => new Date(seconds * 1000).toISOString().slice(11, 19);
  const header = { ...race.race, flag: 'GREEN', elapsed: clock(cut), remaining: clock(hours * 3600 - cut) };
  const flagHistory = (race.flagHistory ?? []).filter((change) => change.t <= cut);
  const before = { ...race, race: header, flagHistory, cols: pick([...cols.n.keys()].filter((k) => !(cols.race[k] > cut))) };
  const polls = [];
  for (let p = 0; p < count; p += 1) {
    const from = cut + pollSeconds * p;
    const rows = order.filter((k) => cols.race[k] > from && cols.race[k] <= from + pollSeconds);
    polls.push({ race: { elapsed: clock(from + pollSeconds) }, bikes: race.bikes.map((bike) => ({ ...bike })), cols: pick(rows) });
  }
  return { before, polls, at: cut, passings: cols.n.length, numbers: race.bikes.slice(0, selected).map((bike) => bike.number) };
}

