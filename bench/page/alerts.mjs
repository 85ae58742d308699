// Times the automatic alerts' evaluation of one 5-second live batch of a 24-hour race of
// 50 bikes from the race generator, beside that batch's own ingest (the race state taking
// it in and deriving what changed) in the same run: alerts must never be what a poll
// costs. Then the end-of-race projection of the 50 bikes on the same state, drawn again
// after the batch as the Simulation view does at each poll.
// Usage: node bench/page/alerts.mjs
import { makeRace } from '../../tools/race_fixtures/index.mjs';
import { ALERT_KINDS, createAlertWatch } from '../../frontend/src/logic/alerts.js';
import { deriveSession } from '../../frontend/src/logic/derived.js';
import { projectFinish } from '../../frontend/src/logic/projection.js';
import { loadRaceData } from '../../frontend/src/logic/race_data.js';

const THRESHOLD = 10;
const RUNS = 20;
const race = makeRace({ hours: 24 });
const numbers = race.bikes.map((bike) => String(bike.number));
const order = [...race.cols.race.keys()].filter((k) => race.cols.race[k] !== null).sort((a, b) => race.cols.race[a] - race.cols.race[b]);
// The race followed live up to two hours before its end, then the 5 seconds in which the
// first bike of my team completes a lap (so the pace of a watched bike is judged).
const crossing = order.find((k) => race.cols.n[k] === race.bikes[0].number && race.cols.race[k] > race.cols.race[order[order.length - 1]] - 7200);
const cut = race.cols.race[crossing] - 2.5;
const pick = (rows) => Object.fromEntries(Object.entries(race.cols).map(([key, column]) => [key, rows.map((k) => column[k])]));
const inBatch = order.filter((k) => race.cols.race[k] > cut && race.cols.race[k] <= cut + 5);
const before = pick([...race.cols.n.keys()].filter((k) => !(race.cols.race[k] > cut)));
const header = { ...race.race, flag: 'GREEN', remaining: '02:00:00' };
const batch = { race: { elapsed: race.race.elapsed }, bikes: race.bikes.map((bike) => ({ ...bike })), cols: pick(inBatch) };
// Every kind on; my team of two bikes, three picked by hand, four rivals selected.
const context = {
  kinds: Object.fromEntries(ALERT_KINDS.map((kind) => [kind, true])),
  watch: { pit: numbers.slice(0, 2), rival: numbers.slice(2, 6), pace: numbers.slice(0, 5), pos: numbers.slice(0, 5) },
  lapTarget: 28, paceThreshold: 8, percent: THRESHOLD, session: 1,
};

let ingestMs = Infinity;
let alertsMs = Infinity;
let projectionMs = Infinity;
let raised = 0;
for (let run = 0; run < RUNS; run += 1) {
  const live = loadRaceData({ ...race, race: header, cols: before });
  deriveSession(live.view, THRESHOLD);
  const watch = createAlertWatch();
  watch.baseline(live.view, context);
  // The Simulation view drew the projection at the poll before, as the page does.
  projectFinish(live.view, { remaining: 7200, now: cut, percent: THRESHOLD, watched: numbers.slice(0, 5) });
  const start = process.hrtime.bigint();
  const { view } = live.data.apply(batch);
  deriveSession(view, THRESHOLD);
  const ingested = process.hrtime.bigint();
  raised = watch.batch(view, context).alerts.length;
  const judged = process.hrtime.bigint();
  projectFinish(view, { remaining: 7195, now: cut + 5, percent: THRESHOLD, watched: numbers.slice(0, 5) });
  const projected = process.hrtime.bigint();
  ingestMs = Math.min(ingestMs, Number(ingested - start) / 1e6);
  alertsMs = Math.min(alertsMs, Number(judged - ingested) / 1e6);
  projectionMs = Math.min(projectionMs, Number(projected - judged) / 1e6);
}

const line = (name, figure) => console.log(`${name.padEnd(70)} ${figure}`);
line(`one 5-second batch of a 24-hour race (${inBatch.length} passings, 50 bikes): ingest + derivation`, `${ingestMs.toFixed(3)} ms`);
line(`the same batch: alert evaluation (${raised} raised)`, `${alertsMs.toFixed(3)} ms`);
line('ratio alerts / ingest (goal <= 0.5)', `${(alertsMs / ingestMs).toFixed(2)}`);
line('end-of-race projection of the 50 bikes (goal <= 1 ms)', `${projectionMs.toFixed(3)} ms`);
