import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatLapTime } from '../../../frontend/src/logic/lap_time.js';

test('lap times are shown as m:ss.mmm, and nonsense as nothing', () => {
  const cases = [
    [98456, '1:38.456'],
    [0, '0:00.000'],
    [59999.6, '1:00.000'],
    [3600000, '60:00.000'],
    [-1, ''],
    [Number.NaN, ''],
    [undefined, ''],
  ];
  for (const [input, expected] of cases) assert.equal(formatLapTime(input), expected, `for ${input}`);
});
