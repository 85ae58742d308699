// Times the page's pure computations. Usage: node bench/page/run.mjs
import { formatLapTime } from '../../frontend/src/logic/lap_time.js';
import { parseBinding } from '../../frontend/src/logic/binding.js';
import { normaliseSnapshot, PASSING_COLUMNS } from '../../frontend/src/logic/snapshot.js';
import { loadRaceData } from '../../frontend/src/logic/race_data.js';
import { createBatcher, createStore } from '../../frontend/src/core/store.js';

function measure(name, iterations, body) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < iterations; i += 1) body(i);
  const nanoseconds = Number(process.hrtime.bigint() - start) / iterations;
  const [value, unit] = nanoseconds >= 1e7 ? [nanoseconds / 1e6, 'ms/op'] : nanoseconds >= 1e4 ? [nanoseconds / 1e3, 'us/op'] : [nanoseconds, 'ns/op'];
  console.log(`${name.padEnd(48)} ${value.toFixed(1).padStart(10)} ${unit}`);
}

// Passings of a 24-hour race: about 50 bikes over some 700 laps.
function columns(rows, firstLap = 1) {
  const value = (key, i) => (key === 'n' ? String(i % 50) : key === 'lap' ? firstLap + Math.floor(i / 50) : key === 't' ? 140 + (i % 7) : 0);
  return Object.fromEntries(PASSING_COLUMNS.map((key) => [key, Array.from({ length: rows }, (_, i) => value(key, i))]));
}

measure('formatLapTime', 1_000_000, (i) => formatLapTime(90000 + i));
measure('parseBinding, bare name', 1_000_000, () => parseBinding('toggleGlance'));
measure('parseBinding, two JSON arguments', 1_000_000, () => parseBinding('toggleFilterBrand:["KAWASAKI","$el"]'));

const race = columns(35_000);
measure('normaliseSnapshot, 35,000 passings', 2_000, () => normaliseSnapshot({ race: {}, bikes: [], cols: race, source: 'api-live' }));
// The columns grow in place, so this is the amortised cost of a lap from 35,000 on.
const { data } = loadRaceData({ race: {}, bikes: [], cols: race, source: 'api-live' });
let nextLap = 701;
measure('apply, one lap of 50 bikes after 35,000 (amortised)', 1_000, () => { data.apply({ cols: columns(50, nextLap) }); nextLap += 1; });

const batcher = createBatcher(() => {});
const stores = Array.from({ length: 4 }, (_, i) => createStore(`s${i}`, 0, batcher));
for (const store of stores) for (let j = 0; j < 10; j += 1) store.subscribe(() => {});
measure('store: 4 stores written, 40 listeners, one flush', 100_000, (i) => {
  for (const store of stores) store.set(i);
  batcher.flush();
});
