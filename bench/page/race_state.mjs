// Times the race state on the demonstration session and a 24-hour race from the race
// generator: ingest and full derivation against JSON.parse of the same text in the same
// run, one 5-second live batch with its re-derivation, and the time and heap of a
// 24-hour race. Usage: node bench/page/race_state.mjs
import v8 from 'node:v8';
import vm from 'node:vm';
import { demonstrationText, makeRace, serializeSession } from '../../tools/race_fixtures/index.mjs';
import { deriveSession } from '../../frontend/src/logic/derived.js';
import { loadRaceData } from '../../frontend/src/logic/race_data.js';

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');
const THRESHOLD = 10;

// The best of several runs, each timing the parse of the text and then the ingest and
// derivation of what it parsed: the machine is shared, the fastest run is the least
// disturbed.
function parseThenIngest(runs, text) {
  let parse = Infinity;
  let ingest = Infinity;
  for (let i = 0; i < runs; i += 1) {
    const start = process.hrtime.bigint();
    const value = JSON.parse(text);
    const parsed = process.hrtime.bigint();
    deriveSession(loadRaceData(value).view, THRESHOLD);
    const end = process.hrtime.bigint();
    parse = Math.min(parse, Number(parsed - start) / 1e6);
    ingest = Math.min(ingest, Number(end - parsed) / 1e6);
  }
  return { parse, ingest };
}

const line = (name, figure) => console.log(`${name.padEnd(58)} ${figure}`);

// Ingest and derivation of the whole demonstration, beside the parse of its text.
const demo = demonstrationText();
const { parse: parseMs, ingest: ingestMs } = parseThenIngest(40, demo);
line('JSON.parse of the demonstration (784 kB)', `${parseMs.toFixed(2)} ms`);
line('ingest + full derivation of its 50 bikes', `${ingestMs.toFixed(2)} ms`);
line('ratio (goal <= 3)', `${(ingestMs / parseMs).toFixed(2)}`);

// A 24-hour race: ingest and derivation, time and heap.
const race = makeRace({ hours: 24 });
const raceText = serializeSession(race);
const passings = race.cols.n.length;
gc();
const heapBefore = process.memoryUsage().heapUsed;
const startDay = process.hrtime.bigint();
const { data, view } = loadRaceData(JSON.parse(raceText));
deriveSession(view, THRESHOLD);
const dayMs = Number(process.hrtime.bigint() - startDay) / 1e6;
gc();
const heapMb = (process.memoryUsage().heapUsed - heapBefore) / 2 ** 20;
line(`24-hour race, ${passings} passings: parse, ingest and derivation`, `${dayMs.toFixed(1)} ms`);
line('24-hour race: heap held by the state and its derivations', `${heapMb.toFixed(1)} MB`);
const { parse: dayParse, ingest: dayIngest } = parseThenIngest(10, raceText);
line('24-hour race: ingest + derivation vs its JSON.parse', `${dayIngest.toFixed(1)} ms vs ${dayParse.toFixed(1)} ms (${(dayIngest / dayParse).toFixed(2)})`);

// One live poll of the 24-hour race: its last 5 seconds of passings, every bike's header
// and the clock, then the derivations of what changed.
const order = [...race.cols.race.keys()].filter((k) => race.cols.race[k] !== null).sort((a, b) => race.cols.race[a] - race.cols.race[b]);
const end = race.cols.race[order[order.length - 1]];
const lastBatch = order.filter((k) => race.cols.race[k] > end - 5);
const pick = (rows) => Object.fromEntries(Object.entries(race.cols).map(([key, column]) => [key, rows.map((k) => column[k])]));
const held = new Set(lastBatch);
const before = pick([...race.cols.n.keys()].filter((k) => !held.has(k)));
const batch = { race: { elapsed: race.race.elapsed }, bikes: race.bikes.map((bike) => ({ ...bike })), cols: pick(lastBatch) };
let batchMs = Infinity;
for (let i = 0; i < 20; i += 1) {
  const live = loadRaceData({ ...race, cols: before });
  deriveSession(live.view, THRESHOLD);
  const start = process.hrtime.bigint();
  deriveSession(live.data.apply(batch).view, THRESHOLD);
  batchMs = Math.min(batchMs, Number(process.hrtime.bigint() - start) / 1e6);
}
line(`one 5-second live batch (${lastBatch.length} passings, 50 bikes) + re-derivation`, `${batchMs.toFixed(2)} ms (goal <= 5)`);
void data;
