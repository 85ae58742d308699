// Times the page's pure computations. Usage: node bench/page/run.mjs
import { formatLapTime } from '../../frontend/src/logic/lap_time.js';

function measure(name, iterations, body) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < iterations; i += 1) body(i);
  const nanoseconds = Number(process.hrtime.bigint() - start) / iterations;
  console.log(`${name.padEnd(40)} ${nanoseconds.toFixed(1).padStart(10)} ns/op`);
}

measure('formatLapTime', 1_000_000, (i) => formatLapTime(90000 + i));
