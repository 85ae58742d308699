// Times the replay's work per animation frame at x3600 on the demonstration (60 s of race
// time a frame): the passings reached, the rebuilt bikes and header, the laps in
// progress, the race state's update and the derivations of the bikes that changed.
// The floor, in the same run: appending the same passings a frame at a time as bare
// column batches, with the same derivations. Usage: node bench/page/replay.mjs
import { demonstrationSession } from '../../tools/race_fixtures/index.mjs';
import { deriveSession } from '../../frontend/src/logic/derived.js';
import { loadRaceData } from '../../frontend/src/logic/race_data.js';
import { createReplayCursor, prepareReplayFile } from '../../frontend/src/logic/replay.js';

const FRAME_RACE_SECONDS = 3600 / 60;
const RUNS = 5;
const THRESHOLD = 10;
const { replay } = prepareReplayFile(demonstrationSession());

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

// One playback from start to end; the time of each frame in ms.
function replayFrames() {
  const cursor = createReplayCursor(replay);
  const { data } = loadRaceData(cursor.seek(0));
  const frames = [];
  for (let t = FRAME_RACE_SECONDS; !cursor.ended; t += FRAME_RACE_SECONDS) {
    const start = process.hrtime.bigint();
    const batch = cursor.advance(t);
    if (batch) deriveSession(data.apply(batch, { recorded: true }).view, THRESHOLD);
    frames.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return frames;
}

// The same passings in the same frames, appended as they are.
function floorFrames() {
  const { cols, order, at } = replay;
  const { data } = loadRaceData({ race: {}, bikes: [], cols: {}, source: '' });
  const frames = [];
  let k = 0;
  for (let t = FRAME_RACE_SECONDS; k < order.length; t += FRAME_RACE_SECONDS) {
    const start = process.hrtime.bigint();
    const from = k;
    while (k < order.length && at[k] <= t) k += 1;
    const batch = {};
    for (const key of Object.keys(cols)) batch[key] = Array.from(order.subarray(from, k), (row) => cols[key][row]);
    deriveSession(data.apply({ cols: batch }).view, THRESHOLD);
    frames.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return frames;
}

// The least disturbed of several runs (the machine is shared): the run with the lowest median.
function best(measure) {
  let chosen = null;
  for (let i = 0; i < RUNS; i += 1) {
    const sorted = measure().sort((a, b) => a - b);
    const figures = { frames: sorted.length, median: percentile(sorted, 0.5), p95: percentile(sorted, 0.95), max: sorted.at(-1) };
    if (!chosen || figures.median < chosen.median) chosen = figures;
  }
  return chosen;
}

const line = (name, figure) => console.log(`${name.padEnd(58)} ${figure}`);
const played = best(replayFrames);
const floor = best(floorFrames);
line(`replay x3600, demonstration: ${played.frames} frames, ms per frame`, `median ${played.median.toFixed(2)}  p95 ${played.p95.toFixed(2)}  max ${played.max.toFixed(2)}`);
line('floor: the same passings appended bare, ms per frame', `median ${floor.median.toFixed(2)}  p95 ${floor.p95.toFixed(2)}  max ${floor.max.toFixed(2)}`);
line('ratio replay / floor (median)', (played.median / floor.median).toFixed(2));
line('goal: median frame <= 4 ms', played.median <= 4 ? 'met' : 'missed');
