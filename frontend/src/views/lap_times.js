// "Évolution des temps": lap times over the race, one series per bike with its points
// in its riders' shades; lines, or points only to show the rise through each stint.
import { el } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { lapTimeSeries } from '../logic/lap_charts.js';
import { familyName } from '../logic/view_data.js';
import { timeText } from '../logic/view_format.js';
import { MANY_POINTS, lapAxisConfig, lapTimeTick, refreshChart, setTitles, updateDatasets, wheelZoom } from './chart_tools.js';
import { bikeEntry, checkbox, choice, group, writeLegend } from './controls.js';
import { registerView } from './registry.js';

function createLapTimes(host) {
  const state = { exclude: true, bestLine: false, stintMeans: false, display: 'lines', hidden: new Set(), zoom: null, session: null };
  const zoom = wheelZoom(host, state);
  const riderButtons = el('span', { class: 'ft-grp' });
  let riderSignature = '';
  const option = (key, on) => checkbox(key, state[on], (value) => {
    state[on] = value;
    host.refresh();
  });
  host.options.append(
    option('vw_exclude', 'exclude'),
    option('vw_pace_best_line', 'bestLine'),
    option('vw_pace_stint_means', 'stintMeans'),
    choice('vw_pace_display', [['lines', 'vw_pace_lines'], ['points', 'vw_pace_points']], state.display, (value) => {
      state.display = value;
      host.refresh();
    }),
    choice('vw_pace_axis', [['lap', 'vw_pace_axis_lap']], 'lap', () => {}),
    group('vw_rider', riderButtons),
  );

  // One toggle per rider of the selected bikes, made again only when they change.
  function writeRiderButtons(series) {
    const riders = series.flatMap((bike) => bike.riders.map((rider) => ({ key: `${bike.number}:${rider.di}`, number: bike.number, ...rider })));
    const signature = riders.map((rider) => `${rider.key}=${rider.name}`).join('|');
    if (signature === riderSignature) return;
    riderSignature = signature;
    riderButtons.replaceChildren(...riders.map((rider) => {
      const button = el('button', { class: ['ftbtn', state.hidden.has(rider.key) ? null : 'on'], attrs: { type: 'button' },
        text: `#${rider.number} ${familyName(rider.name) || rider.di}` });
      button.addEventListener('click', () => {
        if (state.hidden.has(rider.key)) state.hidden.delete(rider.key);
        else state.hidden.add(rider.key);
        button.classList.toggle('on', !state.hidden.has(rider.key));
        host.refresh();
      });
      return button;
    }));
  }

  function makeConfig() {
    const config = lapAxisConfig();
    config.options.scales.y.ticks.callback = lapTimeTick;
    config.options.plugins.tooltip.callbacks.label = (item) => `${item.dataset.label} · ${timeText(item.parsed.y * 1000)}`;
    config.options.plugins.tooltip.filter = (item) => !item.dataset.helper;
    return config;
  }

  return {
    render(frame) {
      // A zoom belongs to the session it was made in.
      if (state.session !== frame.session) {
        state.session = frame.session;
        state.zoom = null;
      }
      const series = lapTimeSeries(frame.view, frame.bikes, { percent: frame.percent, exclude: state.exclude, hidden: [...state.hidden] });
      writeRiderButtons(series);
      writeLegend(host.legend, series.map((bike) => bikeEntry({ number: bike.number, team: bike.team }, frame.palette)));
      const chart = host.chart(makeConfig);
      zoom.attach(chart);
      const lines = state.display === 'lines';
      const datasets = [];
      for (const bike of series) {
        const colour = frame.palette.colour(bike.number);
        // Each point in its rider's shade while points are drawn; a long line is one colour.
        const drawn = !lines || bike.points.length <= MANY_POINTS;
        const riderColours = drawn ? bike.points.map((point) => frame.palette.riderColour(bike.number, (point.di ?? 1) - 1)) : colour;
        datasets.push({
          key: `laps:${bike.number}`,
          label: `#${bike.number}`,
          data: bike.points,
          borderColor: colour,
          backgroundColor: colour,
          pointBackgroundColor: riderColours,
          pointBorderColor: riderColours,
          pointRadius: drawn ? (lines ? 1.5 : 2.5) : 0,
          borderWidth: 1.5,
          showLine: lines,
        });
        const xs = bike.points.map((point) => point.x);
        if (state.bestLine && bike.bestLap !== null && xs.length) {
          datasets.push({ key: `best:${bike.number}`, helper: true, data: [{ x: Math.min(...xs), y: bike.bestLap }, { x: Math.max(...xs), y: bike.bestLap }],
            borderColor: colour, borderDash: [6, 4], borderWidth: 1, pointRadius: 0 });
        }
        if (state.stintMeans) {
          // Each stint's mean over the stint, a break between stints.
          const data = bike.stintMeans.flatMap((stint) => [{ x: stint.from, y: stint.y }, { x: stint.to, y: stint.y }, { x: stint.to + 0.5, y: null }]);
          datasets.push({ key: `stints:${bike.number}`, helper: true, data, borderColor: colour, borderWidth: 3, pointRadius: 0 });
        }
      }
      const changed = updateDatasets(chart, datasets);
      setTitles(chart, t('vw_axis_lap'), t('vw_axis_lap_time'));
      zoom.apply(chart);
      refreshChart(chart, changed);
    },
  };
}

registerView({ id: 'pace', tab: 'vw_tab_pace', surface: 'chart', create: createLapTimes });
