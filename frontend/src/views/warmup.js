// "Warm-up / Fin relais": how each rider's laps run from the pit exit, or into the
// pit-in, averaged over his stints: one smoothed line per rider.
import { el } from '../core/dom.js';
import { t, tCount } from '../core/i18n.js';
import { MEASURES, warmupSeries, ridersOf } from '../logic/warmup.js';
import { timeText } from '../logic/view_format.js';
import { lapAxisConfig, lapTimeTick, setTitles } from './chart_tools.js';
import { choice, group, label, writeLegend } from './controls.js';
import { filterButtons } from './detail_tools.js';
import { registerView } from './registry.js';

const MODES = [['warmup', 'vw_wu_warmup'], ['end', 'vw_wu_end']];
const LAP_COUNTS = [1, 2, 3, 4, 5, 6, 8, 10];

function createWarmup(host) {
  const state = { mode: 'warmup', measure: 'lap', count: 3 };
  // The riders whose buttons are off ("number:di").
  const hidden = new Set();
  const set = (key, read = (value) => value) => (value) => {
    state[key] = read(value);
    host.refresh();
  };
  const measure = choice('vw_wu_measure', MEASURES.map((value) => [value, value === 'lap' ? 'vw_wu_full' : `vw_wu_${value}`]), state.measure, set('measure'));
  // Sector choices carry their number: written once here, they need no text key each.
  for (const option of measure.querySelectorAll('option')) {
    if (option.value !== 'lap') {
      delete option.dataset.vt;
      option.textContent = `S${option.value.slice(1)}`;
    }
  }
  const lapsSelect = el('select', { class: 'vw-sel' }, LAP_COUNTS.map((count) => el('option', { value: String(count), text: String(count) })));
  lapsSelect.value = String(state.count);
  lapsSelect.addEventListener('change', () => set('count', Number)(lapsSelect.value));
  const riderHolder = el('span', { class: 'ft-grp' });
  // The buttons are on for the riders shown: the set they toggle holds the hidden ones.
  const shownRiders = new Set();
  const updateRiders = filterButtons(riderHolder, shownRiders, () => host.refresh());
  let known = new Set();
  host.options.append(
    choice('vw_wu_mode', MODES, state.mode, set('mode')),
    measure,
    group(null, label('vw_wu_laps', 'span', { class: 'fb-lbl' }), lapsSelect),
    choice('vw_wu_view', [['combined', 'vw_wu_combined']], 'combined', () => {}),
    group('vw_rider', riderHolder),
  );

  function makeConfig() {
    const config = lapAxisConfig('line');
    config.options.scales.y.ticks.callback = lapTimeTick;
    config.options.plugins.tooltip.callbacks.label = (item) => tCount('vw_wu_tip', item.dataset.stints, {
      name: item.dataset.label, x: item.parsed.x, time: timeText(item.parsed.y * 1000),
    });
    return config;
  }

  return {
    render(frame) {
      const riders = ridersOf(frame.view, frame.bikes);
      // A rider seen for the first time is shown; the ones the user switched off stay off.
      for (const rider of riders) if (!known.has(rider.key) && !hidden.has(rider.key)) shownRiders.add(rider.key);
      known = new Set(riders.map((rider) => rider.key));
      updateRiders(riders.map((rider) => ({ value: rider.key, text: `#${rider.number} ${rider.name || rider.di}` })));
      for (const rider of riders) {
        if (shownRiders.has(rider.key)) hidden.delete(rider.key);
        else hidden.add(rider.key);
      }
      const series = warmupSeries(frame.view, frame.bikes, { ...state, hiddenRiders: hidden });
      writeLegend(host.legend, series.map((rider) => ({ colour: frame.palette.riderColour(rider.number, (rider.di ?? 1) - 1), text: `#${rider.number} ${rider.name || rider.di}` })));
      const chart = host.chart(makeConfig);
      chart.data.datasets = series.map((rider) => {
        const colour = frame.palette.riderColour(rider.number, (rider.di ?? 1) - 1);
        return {
          label: `#${rider.number} ${rider.name || rider.di}`,
          stints: rider.stints,
          data: rider.points.map((point) => ({ x: point.x, y: point.y / 1000 })),
          borderColor: colour,
          backgroundColor: colour,
          pointRadius: 3,
          borderWidth: 2,
          tension: 0.4,
          cubicInterpolationMode: 'monotone',
        };
      });
      // Where the timing leaves out the pit-in lap (the demonstration does), no stint
      // has an out lap's time: the axis then starts at the first timed lap and does
      // not promise a point 0 it never shows.
      const outLaps = series.some((rider) => rider.points.some((point) => point.x === 0));
      const x = state.mode === 'warmup' ? t(outLaps ? 'vw_wu_axis_warmup' : 'vw_wu_axis_warmup_timed') : t('vw_wu_axis_end');
      setTitles(chart, x, state.measure === 'lap' ? t('vw_wu_full') : `S${state.measure.slice(1)}`);
      chart.options.scales.x.min = state.mode === 'warmup' ? (outLaps ? 0 : 1) : undefined;
      chart.update('none');
    },
  };
}

registerView({ id: 'warmup', tab: 'vw_tab_warmup', surface: 'chart', create: createWarmup });
