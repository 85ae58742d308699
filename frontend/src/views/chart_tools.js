// What the chart views share: the base of their Chart.js configurations, the lap-time
// ticks, and the wheel zoom of the lap axis (Chart.js carries none; no plug-in is added).
import { formatLapTime } from '../logic/lap_time.js';

// Lap times on an axis in seconds, written m:ss.mmm (2:20.000).
export function lapTimeTick(value) {
  return formatLapTime(value * 1000);
}

// A chart of {x, y} points on a linear lap axis, drawn without animation (live data
// arrive every few seconds) and without Chart.js's own legend (the legend row holds it).
export function lapAxisConfig(type = 'line') {
  return {
    type,
    data: { datasets: [] },
    options: {
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      parsing: false,
      normalized: true,
      spanGaps: false,
      interaction: { mode: 'nearest', intersect: false },
      plugins: { legend: { display: false }, tooltip: { callbacks: {} } },
      scales: {
        x: { type: 'linear', title: { display: true, text: '' }, ticks: { precision: 0 } },
        y: { title: { display: true, text: '' }, ticks: {} },
      },
    },
  };
}

export function setTitles(chart, x, y) {
  chart.options.scales.x.title.text = x;
  chart.options.scales.y.title.text = y;
}

// The full lap range of a chart's data sets.
function dataRange(chart) {
  let min = Infinity;
  let max = -Infinity;
  for (const dataset of chart.data.datasets) {
    for (const point of dataset.data) {
      if (point && Number.isFinite(point.x)) {
        min = Math.min(min, point.x);
        max = Math.max(max, point.x);
      }
    }
  }
  return Number.isFinite(min) ? { min, max } : null;
}

const ZOOM_IN = 0.8;
const MIN_SPAN = 3;

// The wheel zooms the lap axis around the pointer, a double click shows the whole range
// again. The range lives in `state.zoom` ({min, max} or null), which the view keeps, so a
// batch of new laps redraws without losing it; apply(chart) puts it on the axis.
export function wheelZoom(host, state) {
  const attached = new WeakSet();
  const apply = (chart) => {
    chart.options.scales.x.min = state.zoom?.min;
    chart.options.scales.x.max = state.zoom?.max;
  };
  const attach = (chart) => {
    const { canvas } = chart;
    if (attached.has(canvas)) return;
    attached.add(canvas);
    canvas.addEventListener('wheel', (event) => {
      const current = host.currentChart();
      if (!current) return;
      const range = dataRange(current);
      if (!range || range.max - range.min < MIN_SPAN) return;
      event.preventDefault();
      const scale = current.scales.x;
      const at = scale.getValueForPixel(event.offsetX);
      const factor = event.deltaY < 0 ? ZOOM_IN : 1 / ZOOM_IN;
      let min = at - (at - scale.min) * factor;
      let max = at + (scale.max - at) * factor;
      if (max - min < MIN_SPAN) return;
      if (max - min >= range.max - range.min) {
        state.zoom = null;
      } else {
        if (min < range.min) [min, max] = [range.min, range.min + (max - min)];
        if (max > range.max) [min, max] = [range.max - (max - min), range.max];
        state.zoom = { min, max };
      }
      apply(current);
      current.update('none');
    }, { passive: false });
    canvas.addEventListener('dblclick', () => {
      const current = host.currentChart();
      if (!current || !state.zoom) return;
      state.zoom = null;
      apply(current);
      current.update('none');
    });
  };
  return { attach, apply };
}

// Past this many points on a line, its points are not drawn: they would only thicken the
// line, and each drawn point costs Chart.js work of its own on every update.
export const MANY_POINTS = 150;

// Whether two points carry the same values.
function samePoint(held, point) {
  if (held === point) return true;
  if (!held || !point) return false;
  for (const name of Object.keys(point)) if (held[name] !== point[name]) return false;
  return Object.keys(held).length === Object.keys(point).length;
}

// Whether two option values of a data set are the same (arrays of colours or dashes
// compared element by element: the views make them again on every drawing).
function sameValue(held, value) {
  if (held === value) return true;
  if (!Array.isArray(held) || !Array.isArray(value) || held.length !== value.length) return false;
  return held.every((item, i) => item === value[i]);
}

// Puts `wanted` on the chart (each with a `key` naming its series), keeping the data set
// of each key and, where its points only grew, its array with the new points pushed: a
// live batch then costs Chart.js the new points, not the whole race again. Says whether
// anything the chart draws changed.
export function updateDatasets(chart, wanted) {
  const before = chart.data.datasets;
  const held = new Map(before.map((set) => [set.key, set]));
  let changed = before.length !== wanted.length;
  chart.data.datasets = wanted.map((given, index) => {
    const set = held.get(given.key);
    // Chart.js takes the array it is given as its own (it pushes onto it and listens to
    // it), and series are kept with their bike's history and read by every place: each
    // chart gets a copy.
    if (!set) {
      changed = true;
      return { ...given, data: given.data.slice() };
    }
    held.delete(given.key);
    if (before[index] !== set) changed = true;
    for (const name of Object.keys(set)) {
      if (!(name in given)) {
        delete set[name];
        changed = true;
      }
    }
    for (const [name, value] of Object.entries(given)) {
      if (name === 'data' || sameValue(set[name], value)) continue;
      set[name] = value;
      changed = true;
    }
    const points = set.data;
    const grown = points.length <= given.data.length && points.every((point, i) => samePoint(point, given.data[i]));
    if (!grown) {
      set.data = given.data.slice();
      changed = true;
    } else if (given.data.length > points.length) {
      points.push(...given.data.slice(points.length));
      changed = true;
    }
    return set;
  });
  return changed;
}

// What each chart was last drawn with: its axes' titles, range and direction.
const drawnAxes = new WeakMap();

// Draws the chart again when its data sets changed (what `updateDatasets` said) or its
// axes did. Chart.js lays out and updates every point on each update, so a batch that
// brought nothing to the chart's bikes must not redraw it: on a 24-hour race that is most
// polls, and the cost of one grows with the race.
export function refreshChart(chart, changed) {
  const { x = {}, y = {} } = chart.options.scales ?? {};
  const axes = [x.title?.text, y.title?.text, x.min, x.max, y.min, y.max, x.reverse, y.reverse].join('\u0001');
  if (!changed && drawnAxes.get(chart) === axes) return;
  drawnAxes.set(chart, axes);
  chart.update('none');
}
