// "Écart au leader": the gap of each selected bike to the reference bike, lap by lap
// (positive: behind). The reference need not be selected.
import { t } from '../core/i18n.js';
import { gapSeries } from '../logic/lap_charts.js';
import { bikeOf } from '../logic/view_data.js';
import { signedNumber } from '../logic/view_format.js';
import { MANY_POINTS, lapAxisConfig, refreshChart, setTitles, updateDatasets } from './chart_tools.js';
import { bikeEntry, checkbox, referenceSelect, writeLegend } from './controls.js';
import { registerView } from './registry.js';

function createGap(host) {
  const state = { zeroLine: true, inverted: false };
  const reference = referenceSelect();
  host.options.append(
    reference.node,
    checkbox('vw_gap_zero', state.zeroLine, (on) => {
      state.zeroLine = on;
      host.refresh();
    }),
    checkbox('vw_gap_invert', state.inverted, (on) => {
      state.inverted = on;
      host.refresh();
    }),
  );
  function makeConfig() {
    const config = lapAxisConfig();
    config.options.plugins.tooltip.callbacks.label = (item) => `${item.dataset.label} · ${signedNumber(item.parsed.y, 3, ' s')}`;
    config.options.plugins.tooltip.filter = (item) => !item.dataset.helper;
    return config;
  }
  return {
    render(frame) {
      reference.update(frame);
      const { view } = frame;
      const ref = frame.reference;
      const refBike = ref === null ? null : bikeOf(view, ref);
      writeLegend(host.legend, frame.bikes.map((number) => bikeEntry(bikeOf(view, number), frame.palette)),
        refBike ? `${t('vw_gap_reference')}#${refBike.number} ${refBike.team ?? ''}`.trim() : null);
      const series = gapSeries(view, frame.bikes, ref);
      const chart = host.chart(makeConfig);
      const datasets = series.map((bike) => ({
        key: `gap:${bike.number}`, label: `#${bike.number}`, data: bike.points, borderColor: frame.palette.colour(bike.number), backgroundColor: frame.palette.colour(bike.number),
        pointRadius: bike.points.length > MANY_POINTS ? 0 : 1.5, borderWidth: 1.5,
      }));
      const laps = series.flatMap((bike) => bike.points.map((point) => point.x));
      if (state.zeroLine && laps.length) {
        datasets.push({ key: 'zero', helper: true, data: [{ x: Math.min(...laps), y: 0 }, { x: Math.max(...laps), y: 0 }],
          borderColor: frame.palette.colour(ref), borderDash: [4, 4], borderWidth: 1, pointRadius: 0 });
      }
      const changed = updateDatasets(chart, datasets);
      chart.options.scales.y.reverse = state.inverted;
      // The arrows point the way the bikes behind and ahead are drawn.
      const [behind, ahead] = state.inverted ? ['\u25bc', '\u25b2'] : ['\u25b2', '\u25bc'];
      setTitles(chart, t('vw_axis_lap'), ref === null ? '' : t('vw_gap_axis', { n: ref, behind, ahead }));
      refreshChart(chart, changed);
    },
  };
}

registerView({ id: 'gap', tab: 'vw_tab_gap', surface: 'chart', create: createGap });
