import { test } from 'node:test';
import assert from 'node:assert/strict';
import { driveSessionClock, sessionClockKind, sessionClocks, sessionEpochNow, sessionNow } from '../../../frontend/src/core/session_clock.js';
import { bikeColourSlot, bikeColourToken, riderShade } from '../../../frontend/src/logic/bike_colours.js';

const snapshot = { cols: { race: [null, 120.5, 3600.25, 90] } };

test('the session clock stands at the last passing unless a source drives it', () => {
  assert.equal(sessionNow(snapshot), 3600.25);
  assert.equal(sessionNow({ cols: {} }), null);
  const releaseLive = driveSessionClock('live', () => 4000);
  assert.equal(sessionNow(snapshot), 4000);
  const releaseReplay = driveSessionClock('replay', () => 10);
  releaseLive(); // an older driver's release leaves the newer one in place
  assert.equal(sessionClockKind(), 'replay');
  assert.equal(sessionNow(snapshot), 10);
  releaseReplay();
  assert.equal(sessionNow(snapshot), 3600.25);
  assert.throws(() => driveSessionClock('wall', () => Date.now()));
});

test("the header's clocks: the live source's while it drives them, else the session's stored ones", () => {
  const stored = { race: { elapsed: '01:02:03', remaining: '06:57:57' } };
  assert.deepEqual(sessionClocks(stored), { elapsed: '01:02:03', remaining: '06:57:57' });
  assert.deepEqual(sessionClocks({}), { elapsed: null, remaining: null });
  const before = Date.now();
  assert.ok(sessionEpochNow() >= before, 'without a feed, this computer\'s clock');
  const release = driveSessionClock('live', () => 3723, () => ({ elapsed: 90061.9, remaining: -4 }), () => 1.7e12);
  // 25 h 1 min 1 s: the hours pass 24; a clock run out stands at zero.
  assert.deepEqual(sessionClocks(stored), { elapsed: '25:01:01', remaining: '00:00:00' });
  assert.equal(sessionEpochNow(), 1.7e12);
  release();
  const replay = driveSessionClock('replay', () => 10, () => ({ elapsed: 10, remaining: null }));
  assert.deepEqual(sessionClocks(stored), { elapsed: '00:00:10', remaining: '06:57:57' }, 'an unknown clock keeps the stored one');
  replay();
});

test("a bike's colour follows its number, and its riders get shades of it", () => {
  for (const number of ['0', '21', '37', '37T', '37T2', '828']) {
    const slot = bikeColourSlot(number);
    assert.ok(slot >= 1 && slot <= 13);
    assert.equal(bikeColourSlot(number), slot);
    assert.equal(bikeColourToken(number), `--data-${slot}`);
  }
  assert.equal(new Set(['37', '37T', '37T2'].map(bikeColourSlot)).size, 3);
  assert.equal(riderShade('#36d399', 0), '#36d399');
  assert.notEqual(riderShade('#36d399', 1), '#36d399');
  assert.match(riderShade('#36d399', 2), /^#[0-9a-f]{6}$/);
});
