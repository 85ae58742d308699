import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  PLANTED_FACTS, demonstrationFailures, demonstrationText, lapsOf, stopsOf,
} from '../../../tools/race_fixtures/index.mjs';

const committed = readFileSync(new URL('../../../src/lib/commands/demo_session.json', import.meta.url));
const text = demonstrationText();

test('regenerating the demonstration session gives the committed bytes', () => {
  assert.equal(Buffer.byteLength(text), 783922);
  assert.ok(committed.equals(Buffer.from(text)), 'run node tools/race_fixtures/write_demonstration.mjs');
  assert.equal(demonstrationText(), text);
});

test('the committed session holds every invariant of its format and every planted fact', () => {
  assert.deepEqual(demonstrationFailures(JSON.parse(committed.toString('utf8')), committed.toString('utf8')), []);
  assert.ok(PLANTED_FACTS.length > 10);
  for (const entry of PLANTED_FACTS) assert.equal(typeof entry.fact, 'string');
});

test('the checks catch a session that misses a figure', () => {
  const cases = [
    ['bike 30 stop durations', (session) => {
      const k = session.cols.n.findIndex((n, i) => n === 30 && session.cols.pin[i] === 1);
      for (let i = k; i < session.cols.n.length; i += 1) if (session.cols.n[i] === 30) session.cols.tst[i] += 2;
    }],
    ['fastest laps', (session) => {
      const k = session.cols.n.findIndex((n, i) => n === 37 && session.cols.lap[i] === 167);
      session.cols.t[k] = 136.2;
    }],
    ['bikes with pitOut', (session) => { session.bikes[3].pitOut = !session.bikes[3].pitOut; }],
    ['every column holds 8,283 passings', (session) => { session.cols.spd.pop(); }],
  ];
  for (const [expected, damage] of cases) {
    const session = JSON.parse(text);
    damage(session);
    const failures = demonstrationFailures(session);
    assert.ok(failures.some((failure) => failure.startsWith(expected)), `${expected}: ${failures.join('; ')}`);
  }
});

test('the page reads bike 30 and bike 73 as the help quotes them', () => {
  const session = JSON.parse(text);
  assert.deepEqual(stopsOf(session, 30).map((stop) => `R${stop.from}→R${stop.to} ${stop.seconds}s`),
    ['R2→R3 42s', 'R3→R4 44s', 'R4→R5 43s', 'R5→R6 43s', 'R6→R7 44s', 'R7→R8 44s']);
  assert.equal(lapsOf(session, 30)[0].lap, 0);
  assert.equal(lapsOf(session, 73)[0].lap, 1);
  assert.equal(`R${stopsOf(session, 73)[0].from}→R${stopsOf(session, 73)[0].to}`, 'R1→R2');
});
