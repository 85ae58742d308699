// The report's charts as still pictures (core/print_charts.js): the lap-time and pace
// charts coloured by rider, with the pit stops and the field's best lap, and the
// position history.
import { PRINT_MUTED, printAxis as axis, printChart } from '../core/print_charts.js';
import { formatLapTime } from '../logic/lap_time.js';

// Fixed colours that print well on white: riders in order, then the markers.
export const RIDER_COLOURS = Object.freeze(['#2563EB', '#DC2626', '#059669', '#7C3AED', '#D97706', '#0891B2']);
const PIT = '#EA580C';
const FIELD_BEST = PRINT_MUTED;
const WIDTH = 760;
const HEIGHT = 230;

export const riderColour = (di) => RIDER_COLOURS[((Number.isInteger(di) ? di : 1) - 1 + RIDER_COLOURS.length) % RIDER_COLOURS.length];

// The pit stops (a dashed orange line with "PIT" and a "P" on the lap) and the field's
// best lap (a dashed grey line), drawn over the chart.
function markerPlugin({ pitLaps = [], fieldBestMs = null }) {
  return {
    id: 'reportMarkers',
    afterDatasetsDraw(chart) {
      const { ctx, chartArea: area, scales: { x, y } } = chart;
      ctx.save();
      ctx.setLineDash([4, 3]);
      ctx.lineWidth = 1;
      ctx.font = 'bold 9px Arial, sans-serif';
      for (const lap of pitLaps) {
        const at = x.getPixelForValue(lap);
        if (at < area.left || at > area.right) continue;
        ctx.strokeStyle = PIT;
        ctx.beginPath();
        ctx.moveTo(at, area.top);
        ctx.lineTo(at, area.bottom);
        ctx.stroke();
        ctx.fillStyle = PIT;
        ctx.fillText('PIT', at + 2, area.top + 9);
        ctx.fillText('P', at - 3, area.bottom - 3);
      }
      if (fieldBestMs !== null) {
        const at = y.getPixelForValue(fieldBestMs);
        if (at >= area.top && at <= area.bottom) {
          ctx.strokeStyle = FIELD_BEST;
          ctx.beginPath();
          ctx.moveTo(area.left, at);
          ctx.lineTo(area.right, at);
          ctx.stroke();
          ctx.fillStyle = FIELD_BEST;
          ctx.fillText('Best Field', area.right - 52, at - 3);
        }
      }
      ctx.restore();
    },
  };
}

const render = (config, plugins = []) => printChart(config, { width: WIDTH, height: HEIGHT, plugins });

export const CHART_SIZE = Object.freeze({ width: WIDTH, height: HEIGHT });

// Runs of consecutive laps of one rider: a line never joins two stints.
function runs(laps) {
  const out = [];
  for (const lap of laps) {
    const run = out.at(-1);
    if (run && run.di === lap.di && lap.lap - run.laps.at(-1).lap <= 1) run.laps.push(lap);
    else out.push({ di: lap.di, laps: [lap] });
  }
  return out;
}

// laps: [{lap, ms, di}] in lap order, coloured by rider: one data set per rider, a gap
// (a point without value) between its runs, so a line never joins two stints and a
// 24-hour race stays a handful of data sets.
export function lapChart(laps, { pitLaps, fieldBestMs, minMs, maxMs, lapLabel }) {
  const byRider = new Map();
  for (const run of runs(laps)) {
    if (!byRider.has(run.di)) byRider.set(run.di, []);
    const points = byRider.get(run.di);
    if (points.length) points.push({ x: run.laps[0].lap - 0.5, y: null });
    for (const lap of run.laps) points.push({ x: lap.lap, y: lap.ms });
  }
  const datasets = [...byRider].map(([di, data]) => ({
    data, borderColor: riderColour(di), backgroundColor: riderColour(di), borderWidth: 1.2, pointRadius: laps.length > 150 ? 0 : 1.5,
    spanGaps: false,
  }));
  const low = Math.min(minMs ?? Infinity, fieldBestMs ?? Infinity);
  return render({
    type: 'line',
    data: { datasets },
    options: {
      parsing: false, normalized: true,
      scales: {
        x: axis(lapLabel, { type: 'linear', ticks: { precision: 0 } }),
        y: axis('m:ss', {
          type: 'linear', min: Number.isFinite(low) ? low - 500 : undefined, max: Number.isFinite(maxMs) ? maxMs + 500 : undefined,
          ticks: { callback: (value) => formatLapTime(value) },
        }),
      },
    },
  }, [markerPlugin({ pitLaps, fieldBestMs })]);
}

// positions: [{lap, pos}]; position 1 at the top.
export function positionChart(positions, { lapLabel, posLabel }) {
  return render({
    type: 'line',
    data: { datasets: [{ data: positions.map((item) => ({ x: item.lap, y: item.pos })), borderColor: PIT, borderWidth: 1.4, pointRadius: 0 }] },
    options: {
      parsing: false, normalized: true,
      scales: {
        x: axis(lapLabel, { type: 'linear', ticks: { precision: 0 } }),
        y: axis(posLabel, { type: 'linear', reverse: true, min: 1, ticks: { precision: 0 } }),
      },
    },
  });
}
