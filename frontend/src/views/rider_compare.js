// "Comparaison pilotes": every rider of the selected bikes side by side, as a box plot
// of his lap times, his metric ± σ, bars of the metric, every lap as a point, or the
// summary table.
import { el } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { formatSigma } from '../logic/clean_laps.js';
import { metricOf, riderDistributions } from '../logic/rider_compare.js';
import { familyName } from '../logic/view_data.js';
import { NO_VALUE, timeText } from '../logic/view_format.js';
import { BOX_PLOT, registerBoxPlot } from './box_plot.js';
import { lapTimeTick, setTitles } from './chart_tools.js';
import { checkbox, choice, withAlpha, writeLegend } from './controls.js';
import { part } from './host.js';
import { registerView } from './registry.js';

const SHOWS = [['box', 'vw_dr_box'], ['sigma', 'vw_dr_sigma'], ['bars', 'vw_dr_bars'], ['scatter', 'vw_dr_scatter'], ['table', 'vw_dr_table']];
const METRICS = [['mean', 'vw_metric_mean'], ['median', 'vw_metric_median'], ['best', 'vw_metric_best']];
const seconds = (ms) => (Number.isFinite(ms) ? ms / 1000 : null);

function makeConfig() {
  registerBoxPlot();
  return {
    type: BOX_PLOT,
    data: { labels: [], datasets: [] },
    options: {
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      plugins: { legend: { display: false }, tooltip: { callbacks: { label: (item) => item.dataset.tip?.(item.dataIndex) ?? '' } } },
      scales: {
        x: { type: 'category', title: { display: true, text: '' } },
        y: { beginAtZero: false, title: { display: true, text: '' }, ticks: { callback: lapTimeTick } },
      },
    },
  };
}

function createRiderCompare(host) {
  const state = { show: 'box', metric: 'mean', exclude: true };
  host.options.append(
    choice('vw_dr_show', SHOWS, state.show, (value) => {
      state.show = value;
      host.refresh();
    }),
    choice('vw_dr_group', [['rider', 'vw_by_rider']], 'rider', () => {}),
    choice('vw_dr_metric', METRICS, state.metric, (value) => {
      state.metric = value;
      host.refresh();
    }),
    checkbox('vw_exclude', state.exclude, (on) => {
      state.exclude = on;
      host.refresh();
    }),
  );

  function drawTable(riders, palette) {
    const table = part(host.wrap('driversTableWrap'), 'driversTable', 'table', { class: 'vt' });
    const head = el('thead', {}, el('tr', {}, ['vw_col_bike', 'vw_col_rider', 'vw_col_laps', 'vw_metric_mean', 'vw_metric_median', 'vw_metric_best', 'vw_col_sigma']
      .map((key) => el('th', { class: key === 'vw_col_sigma' ? 'vw-sigma' : null, text: t(key) }))));
    const body = el('tbody', {}, riders.map((rider) => el('tr', {},
      el('td', {}, el('i', { class: 'vw-dot', style: { background: palette.riderColour(rider.number, rider.di - 1) } }), `#${rider.number}`),
      el('td', { text: rider.name || t('vw_rider_n', { n: rider.di }) }),
      el('td', { class: 'vw-num', text: String(rider.laps) }),
      ...[rider.mean, rider.median, rider.best].map((ms) => el('td', { class: 'vw-num', text: timeText(ms) })),
      el('td', { class: 'vw-num', text: formatSigma(rider.sigma) }))));
    table.replaceChildren(head, body);
  }

  return {
    surface: () => (state.show === 'table' ? 'driversTableWrap' : 'chart'),
    render(frame) {
      const { palette } = frame;
      const riders = riderDistributions(frame.view, frame.bikes, { percent: frame.percent, exclude: state.exclude });
      const name = (rider) => `#${rider.number} ${familyName(rider.name) || rider.di}`;
      writeLegend(host.legend, riders.map((rider) => ({ colour: palette.riderColour(rider.number, rider.di - 1), text: `#${rider.number} ${rider.name || rider.di}` })));
      if (state.show === 'table') {
        drawTable(riders, palette);
        return;
      }
      const chart = host.chart(makeConfig);
      const colours = riders.map((rider) => palette.riderColour(rider.number, rider.di - 1));
      const translucent = colours.map((colour) => withAlpha(colour, 0.45));
      const metric = riders.map((rider) => seconds(metricOf(rider, state.metric)));
      let dataset;
      if (state.show === 'box' || state.show === 'sigma') {
        const stats = riders.map((rider, i) => {
          if (!rider.laps) return null;
          if (state.show === 'box') return { box: [seconds(rider.q1), seconds(rider.q3)], middle: seconds(rider.median), low: seconds(rider.low), high: seconds(rider.high) };
          const sigma = seconds(rider.sigma) ?? 0;
          return { box: [metric[i] - sigma, metric[i] + sigma], middle: metric[i], low: null, high: null };
        });
        dataset = {
          type: BOX_PLOT, data: stats.map((item) => item?.box ?? null), stats, backgroundColor: translucent, borderColor: colours, borderWidth: 1.5,
          middleColour: palette.token('--ink'), maxBarThickness: 42,
          tip: (i) => (state.show === 'box'
            ? `${name(riders[i])} · ${timeText(riders[i].q1)} – ${timeText(riders[i].q3)} · ${t('vw_metric_median')} ${timeText(riders[i].median)}`
            : `${name(riders[i])} · ${timeText(metricOf(riders[i], state.metric))} ± ${formatSigma(riders[i].sigma)}`),
        };
      } else if (state.show === 'bars') {
        dataset = { type: 'bar', data: metric, backgroundColor: colours, borderColor: colours, maxBarThickness: 42,
          tip: (i) => `${name(riders[i])} · ${metric[i] === null ? NO_VALUE : timeText(metric[i] * 1000)}` };
      } else {
        const points = riders.flatMap((rider, i) => rider.times.map((ms) => ({ x: i, y: ms / 1000, rider: i })));
        dataset = { type: 'scatter', data: points, backgroundColor: points.map((point) => colours[point.rider]), pointRadius: 2.5,
          tip: (i) => `${name(riders[points[i].rider])} · ${timeText(points[i].y * 1000)}` };
      }
      chart.data.labels = riders.map(name);
      chart.data.datasets = [dataset];
      // The axis spans the whiskers and the σ bars, which Chart.js does not measure.
      const reach = state.show === 'box' || state.show === 'sigma'
        ? dataset.stats.filter(Boolean).flatMap((item) => [item.low ?? item.box[0], item.high ?? item.box[1]]) : [];
      chart.options.scales.y.suggestedMin = reach.length ? Math.min(...reach) - 0.3 : undefined;
      chart.options.scales.y.suggestedMax = reach.length ? Math.max(...reach) + 0.3 : undefined;
      setTitles(chart, t('vw_axis_rider'), t('vw_axis_lap_time'));
      chart.update('none');
    },
  };
}

registerView({ id: 'drivers', tab: 'vw_tab_drivers', surface: 'chart', create: createRiderCompare });
