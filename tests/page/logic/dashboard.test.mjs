// The dashboard's arrangement: boxes kept as fractions come back exactly at any size,
// a box from another screen is pushed inside with its minimum size, the presets'
// layouts never overlap, a stored arrangement is read as outside input, and a laps-per-
// tank target typed by hand wins in the lap target.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MIN_H_PX, MIN_W_PX, PRESETS, arrangeBoxes, fitBox, overlaps, presetCourseBoxes, presetDashBoxes, readArrangement, toFractions, toPixels,
} from '../../../frontend/src/logic/dashboard.js';
import { lapTarget } from '../../../frontend/src/logic/lap_target.js';

const BOARDS = [{ width: 1600, height: 837 }, { width: 1290, height: 630 }, { width: 1200, height: 589 }];

test('a dragged box snaps, stays inside, and its fractions give the same pixels again', () => {
  const board = BOARDS[0];
  const box = toFractions({ left: 123, top: 57, width: 333, height: 212 }, board);
  assert.deepEqual(toPixels(box, board), { left: 120, top: 60, width: 330, height: 210 });
  assert.deepEqual(toPixels(toFractions({ left: 123, top: 57, width: 333, height: 212 }, board, { free: true }), board), { left: 123, top: 57, width: 333, height: 212 });
  const outside = toPixels(toFractions({ left: 1500, top: -40, width: 20, height: 20 }, board), board);
  assert.deepEqual(outside, { left: board.width - MIN_W_PX, top: 0, width: MIN_W_PX, height: MIN_H_PX });
  // Small and back: the stored fractions never change, so the pixels are the same.
  for (const other of BOARDS) toPixels(box, other);
  assert.deepEqual(toPixels(box, board), { left: 120, top: 60, width: 330, height: 210 });
});

test('presets and the grid never overlap and keep the minimum size on every board', () => {
  for (const board of BOARDS) {
    const layouts = [...PRESETS.map((preset) => presetDashBoxes(preset.dash.length, board)), ...PRESETS.map((preset) => presetCourseBoxes(preset.course.length, board)), arrangeBoxes(9, board)];
    for (const boxes of layouts) {
      boxes.forEach((box, i) => {
        const px = toPixels(box, board);
        assert.ok(px.width >= MIN_W_PX && px.height >= MIN_H_PX, JSON.stringify([board, px]));
        assert.ok(px.left >= 0 && px.top >= 0 && px.left + px.width <= board.width && px.top + px.height <= board.height);
        for (const other of boxes.slice(i + 1)) assert.equal(overlaps(box, other, board), false);
      });
    }
    assert.ok(presetCourseBoxes(5, board).length <= 2, 'two widgets at most on the race workspace');
  }
  assert.deepEqual(fitBox({ x: 0.9, y: 0.95, w: 0.05, h: 0.05 }, BOARDS[2]).x <= 1 - MIN_W_PX / BOARDS[2].width + 1e-6, true);
});

test('a stored arrangement is read leniently: unknown shapes dropped, course widgets at most two', () => {
  const read = readArrangement(JSON.parse(JSON.stringify({
    pages: [{ id: 'p1', name: 'Nuit' }, { id: '<b>', name: 'x' }],
    activePage: 'gone',
    widgets: {
      dash: [{ id: 'a', kind: 'clock', page: 'p1', box: { x: 0, y: 0, w: 0.5, h: 0.5 } }, { id: 'b', kind: 'clock', page: 'nope', box: { x: 0, y: 0, w: 0.5, h: 0.5 } },
        { id: 'c', kind: 'Clock!', page: 'p1', box: { x: 0, y: 0, w: 0.5, h: 0.5 } }, { id: 'd', kind: 'clock', page: 'p1', box: { x: 0, y: 0, w: 2, h: 0.5 } }],
      course: ['x', 'y', 'z'].map((id) => ({ id, kind: 'clock', box: { x: 0.5, y: 0.5, w: 0.2, h: 0.2 } })),
    },
  })));
  assert.deepEqual(read.pages, [{ id: 'p1', name: 'Nuit' }]);
  assert.equal(read.activePage, 'p1');
  assert.deepEqual(read.widgets.dash.map((widget) => widget.id), ['a']);
  assert.equal(read.widgets.course.length, 2);
  assert.equal(readArrangement([]), undefined);
});

test('a target typed by hand for a bike wins over its consumption, stints and the setting; out of range it is none', () => {
  const history = { stints: [{ laps: 30, ends: 'stop' }, { laps: 30, ends: 'stop' }] };
  const cases = [[12, 12], [60, 60], [0, 33], [61, 33], [2.5, 33], [null, 33]];
  for (const [manual, expected] of cases) {
    assert.equal(lapTarget('21', { manual, tankCapacity: 24, consumption: 24 / 33, history, fuelTarget: 28 }), expected, String(manual));
  }
  assert.equal(lapTarget('21', { manual: (bike) => ({ 21: 14 })[bike], fuelTarget: 28 }), 14);
});
