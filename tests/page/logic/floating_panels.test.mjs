import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationSession, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { fuelLevel, fuelRows, intervalsOf, paceFigures } from '../../../frontend/src/logic/panel_figures.js';
import { clampRect, raised, readLayout, recordOf, withRecord, zIndexOf } from '../../../frontend/src/logic/panel_layout.js';
import { createMapMotion, mapPace } from '../../../frontend/src/logic/map_motion.js';
import { circuitOf } from '../../../frontend/src/logic/circuits.js';
import { bikeHistoryOf } from '../../../frontend/src/logic/derived.js';
import { bikeLaps, sessionOf, stint } from '../support/race_fixtures.mjs';

const viewOf = (document) => {
  const { view, error } = loadRaceData(document);
  assert.equal(error, undefined);
  return view;
};

test('intervals: the class leader, the bike ahead and behind in the class, by the tower\'s same-lap crossing rule', () => {
  // Laps of 100 s for the leader (EWC); 3 and 4 both three laps down and 40 s apart; an SST bike between them in
  // the standings is of another class and never a neighbour.
  const leader = bikeLaps('1', stint(1, 10, { t: 100 }));
  const third = bikeLaps('3', stint(1, 7, { t: 145 }));
  const sst = bikeLaps('50', stint(1, 7, { t: 146 }));
  const fourth = bikeLaps('4', [...stint(1, 6, { t: 145 }), { lap: 7, t: 185 }]);
  const bikes = [['1', 'EWC'], ['3', 'EWC'], ['50', 'SST'], ['4', 'EWC']].map(([number, cat], i) => ({ number, cat, pos: i + 1, team: `Team ${number}` }));
  const view = viewOf(sessionOf([...leader, ...third, ...sst, ...fourth], { bikes }));
  const cases = [
    // [reference, leader, ahead, behind] as [bike, gap]
    ['1', [null, ''], [null, ''], ['3', '+3 Lp.']],
    ['3', ['1', '+3 Lp.'], ['1', '+3 Lp.'], ['4', '+40.0']],
    ['4', ['1', '+3 Lp.'], ['3', '+40.0'], [null, '']],
    ['50', [null, ''], [null, ''], [null, '']],
  ];
  for (const [reference, ...expected] of cases) {
    const figures = intervalsOf(view, reference);
    const got = ['leader', 'ahead', 'behind'].map((name) => [figures[name].bike?.number ?? null, figures[name].gap]);
    assert.deepEqual(got, expected, `reference ${reference}`);
  }
  assert.equal(intervalsOf(view, '99'), null);
  assert.equal(intervalsOf(view, null), null);
  // Practice: best-lap differences.
  const practice = viewOf(sessionOf([...leader, ...third, ...fourth], { race: { name: 'Essais libres', session_type: 'practice' }, bikes: bikes.filter((bike) => bike.cat === 'EWC') }));
  const figures = intervalsOf(practice, '3');
  assert.deepEqual([figures.ahead.bike.number, figures.ahead.gap, figures.behind.gap], ['1', '+45.000', '+0.000']);
});

test('fuel: green above 30 % of the tank, amber above 15 %, red at 15 % and below; rows for the selected bikes', () => {
  const cases = [[24, 'go'], [7.21, 'go'], [7.2, 'warn'], [3.61, 'warn'], [3.6, 'danger'], [0, 'danger'], [null, null]];
  for (const [litres, level] of cases) assert.equal(fuelLevel(litres, 24), level, `${litres} L of 24`);
  assert.equal(fuelLevel(6, 20), 'warn', '30 % exactly is amber');
  assert.equal(fuelLevel(3, 20), 'danger', '15 % exactly is red');
  const demo = demonstrationSession();
  const view = viewOf(demo);
  const numbers = demo.bikes.slice(0, 3).map((bike) => String(bike.number));
  const rows = fuelRows(view, [...numbers, '999'], 24);
  assert.deepEqual(rows.map((row) => row.number), numbers, 'a bike the session does not hold has no row');
  for (const row of rows) {
    assert.ok(row.consumption > 0 && row.litres >= 0 && row.litres <= 24, JSON.stringify(row));
    assert.equal(row.lapsLeft, Math.floor(row.litres / row.consumption));
    assert.equal(row.level, fuelLevel(row.litres, 24));
  }
});

test('pace: the best stint average counts only stints of three timed laps or more', () => {
  // Stint 1: 2 laps of 98 s (too short); stop; stint 2: 4 laps of 100 s; stop; stint 3 (current): 3 laps at 101, 102, 99.
  const laps = [
    ...stint(1, 2, { t: 98 }), { lap: 3, t: 103, pin: 1 },
    { lap: 4, t: 160, pout: 1 }, ...stint(5, 8, { t: 100 }), { lap: 9, t: 105, pin: 1 },
    { lap: 10, t: 160, pout: 1 }, { lap: 11, t: 101 }, { lap: 12, t: 102 }, { lap: 13, t: 99 },
  ];
  const view = viewOf(sessionOf(bikeLaps('7', laps)));
  const figures = paceFigures(view, '7', 10);
  assert.equal(figures.bestStintMean, 100000);
  assert.equal(figures.bikeBest, 98000);
  assert.equal(figures.stintBest, 99000);
  assert.equal(paceFigures(view, '8', 10), null);
});

test('layout: one record per panel and per workspace, damaged records dropped, no prototype taken from the file', () => {
  let layout = readLayout({});
  layout = withRecord(layout, 'course', 'mapFloat', { x: 100, y: 120, w: 400, open: true });
  layout = withRecord(layout, 'dash', 'mapFloat', { x: 700, y: 300, w: 420, open: true });
  assert.deepEqual({ ...recordOf(layout, 'course', 'mapFloat') }, { x: 100, y: 120, w: 400, open: true }, 'moving it on the dashboard left the race workspace\'s');
  assert.equal(withRecord(layout, 'stock', 'mapFloat', { x: 1, y: 1 }), layout);
  assert.equal(withRecord(layout, 'course', 'nowhere', { x: 1, y: 1 }), layout);
  const stored = JSON.parse('{"course":{"intFloat":{"x":"10","y":5},"paceFloat":{"x":10,"y":20,"w":-5,"open":1},"__proto__":{"x":1,"y":1}},'
    + '"dash":[],"other":{"intFloat":{"x":1,"y":1}}}');
  const read = readLayout(stored);
  assert.deepEqual(Object.keys(read), ['course', 'dash']);
  assert.deepEqual(Object.keys(read.course), ['paceFloat']);
  assert.deepEqual({ ...read.course.paceFloat }, { x: 10, y: 20, open: false });
  assert.equal(Object.getPrototypeOf(read.course), null);
  assert.equal(readLayout(null), undefined);
});

test('layout: a rectangle comes back inside the window, no smaller than its minimum, its title bar below the top bar', () => {
  const window = { width: 1280, height: 800 };
  const limits = { minWidth: 260, minHeight: 200, top: 72 };
  const cases = [
    ['inside stays', { x: 100, y: 100, w: 400, h: 300 }, { x: 100, y: 100, w: 400, h: 300 }],
    ['off the right and bottom', { x: 1800, y: 1200, w: 400, h: 300 }, { x: 880, y: 500, w: 400, h: 300 }],
    ['above the top bar and left', { x: -50, y: 10, w: 400, h: 300 }, { x: 0, y: 72, w: 400, h: 300 }],
    ['smaller than its minimum', { x: 10, y: 100, w: 50, h: 20 }, { x: 10, y: 100, w: 260, h: 200 }],
    ['larger than the window', { x: 0, y: 72, w: 3000, h: 3000 }, { x: 0, y: 72, w: 1280, h: 728 }],
  ];
  for (const [what, rect, expected] of cases) assert.deepEqual(clampRect(rect, window, limits), expected, what);
  // A window narrower than the panel's minimum: the panel fits the window.
  assert.deepEqual(clampRect({ x: 0, y: 0, w: 400, h: 300 }, { width: 200, height: 150 }, { minWidth: 260, minHeight: 200 }), { x: 0, y: 0, w: 200, h: 150 });
});

test('raising a panel a thousand times keeps it within the panels\' band', () => {
  let order = ['intFloat', 'mapFloat', 'paceFloat', 'fuelFloat', 'journalFloat'];
  for (let i = 0; i < 1000; i += 1) order = raised(order, order[i % 5 === 0 ? 0 : 1]);
  const indices = order.map((id) => zIndexOf(order, id, 500));
  assert.deepEqual([...indices].sort(), [500, 501, 502, 503, 504]);
  assert.equal(new Set(order).size, 5);
});

test('the map preselects the circuit the session names', () => {
  const cases = [['Circuit de Spa-Francorchamps', 'spa'], ['Le Mans - Bugatti', 'lemans'], ['Suzuka', 'suzuka'],
    ['Circuit Paul Ricard', 'paulricard'], ['Le Castellet', 'paulricard'], ['Magny-Cours', null], [undefined, null]];
  for (const [circuit, id] of cases) assert.equal(circuitOf({ circuit }), id, String(circuit));
  assert.equal(circuitOf(makeRace({ hours: 8, count: 4 }).race), 'suzuka');
});

// ---- the map's motion, on a fake clock ---------------------------------------------------

// A bike lapping at `lapS` seconds from race time 0; its readings at race time `race`.
function lapping(number, lapS, race, { inPits = false } = {}) {
  const lap = Math.floor(race / lapS);
  return { number, lap, time: lap * lapS, pace: lapS, inPits };
}

// Runs the model: each step is [wall ms, race s]; gives each bike's position in laps per step.
function run(steps, bikes) {
  const motion = createMapMotion();
  return steps.map(([wall, race]) => {
    const placed = motion.tick(wall, race, bikes(race));
    return Object.fromEntries([...placed].map(([number, where]) => [number, where.laps]));
  });
}

// The clock at `rate` race seconds per second, read every `tickMs`; `hold` stands it still
// for [fromWall, toWall) ms of wall time (a stall of the feed), `seek` moves it.
function clockSteps({ rate, seconds, tickMs = 100, hold = null, seek = null }) {
  const steps = [];
  let race = 3600;
  for (let wall = 0; wall <= seconds * 1000; wall += tickMs) {
    const held = hold && wall >= hold[0] && wall < hold[1];
    if (!held && wall > 0) race += (rate * tickMs) / 1000;
    if (seek && wall === seek.at) race = seek.to;
    steps.push([wall, race]);
  }
  return steps;
}

const bikesAt = (race) => [lapping('7', 100, race), lapping('21', 104, race), lapping('0', 98, race)];

test('map: at ×1, ×60 and ×3600 the dots never go back and never jump', () => {
  for (const rate of [1, 60, 3600]) {
    const positions = run(clockSteps({ rate, seconds: 60 }), bikesAt);
    for (const number of ['7', '21', '0']) {
      const track = positions.map((step) => step[number]);
      for (let i = 1; i < track.length; i += 1) {
        const moved = track[i] - track[i - 1];
        const expected = (rate * 0.1) / 98;
        assert.ok(moved >= 0, `×${rate} bike ${number} went back at step ${i}`);
        // Within ±25 % of its pace, the first step's reading of the rate aside.
        if (i > 2) assert.ok(moved <= expected * 1.3, `×${rate} bike ${number} jumped ${moved} laps at step ${i}`);
      }
      // Still on the timing's lap: the dot follows the bike.
      const finalRace = 3600 + rate * 60;
      const truth = finalRace / { 7: 100, 21: 104, 0: 98 }[number];
      assert.ok(Math.abs(track.at(-1) - truth) < 0.2 + rate / 3600, `×${rate} bike ${number}: ${track.at(-1)} against ${truth}`);
    }
  }
});

test('map: a clock standing still 2 s is no pause; 3 s is, and the dots resume without a jump', () => {
  const moving = (positions, from, to) => positions.slice(from, to).every((step, i, all) => i === 0 || step['7'] > all[i - 1]['7']);
  const shortHold = run(clockSteps({ rate: 1, seconds: 10, hold: [3000, 5000] }), bikesAt);
  assert.ok(moving(shortHold, 30, 50), 'a 2 s stand-still keeps the dots moving');
  const longHold = run(clockSteps({ rate: 1, seconds: 10, hold: [3000, 6000] }), bikesAt);
  // From 2.5 s into the stand-still (wall 5.5 s, step 55) until the clock moves (step 60) the dots stand.
  const standing = longHold.slice(56, 60).map((step) => step['7']);
  assert.ok(standing.every((value) => value === standing[0]), `paused: ${standing}`);
  for (let i = 60; i < longHold.length; i += 1) {
    const moved = longHold[i]['7'] - longHold[i - 1]['7'];
    assert.ok(moved >= 0 && moved <= (0.1 / 100) * 1.3 + 1e-9, `resumed at step ${i} by ${moved}`);
  }
});

test('map: a seek places the dots again from the timing, then they move on forward', () => {
  const positions = run(clockSteps({ rate: 60, seconds: 10, seek: { at: 5000, to: 1800 } }), bikesAt);
  assert.ok(Math.abs(positions[50]['7'] - 18) < 0.05, `placed at the seek: ${positions[50]['7']}`);
  for (let i = 51; i < positions.length; i += 1) assert.ok(positions[i]['7'] >= positions[i - 1]['7']);
});

test('map: a bike in the pits is held at the line, dimmed; its pace is the median of its last laps', () => {
  const motion = createMapMotion();
  motion.tick(0, 3650, [lapping('7', 100, 3650)]);
  const held = motion.tick(100, 3650.1, [lapping('7', 100, 3650.1, { inPits: true })]);
  assert.deepEqual([held.get('7').fraction, held.get('7').dimmed], [0, true]);
  const history = bikeHistoryOf(viewOf(sessionOf(bikeLaps('7', [...stint(1, 5, (lap) => ({ t: [0, 100, 101, 99, 140, 100][lap] }))]))), '7');
  assert.equal(mapPace(history), 100);
});
