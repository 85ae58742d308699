// "Positions": the overall position of each selected bike at the end of each lap, 1 at
// the top.
import { t } from '../core/i18n.js';
import { positionSeries } from '../logic/lap_charts.js';
import { bikeOf } from '../logic/view_data.js';
import { lapAxisConfig, refreshChart, setTitles, updateDatasets } from './chart_tools.js';
import { bikeEntry, writeLegend } from './controls.js';
import { registerView } from './registry.js';

function createPositions(host) {
  function makeConfig() {
    const config = lapAxisConfig();
    Object.assign(config.options.scales.y, { reverse: true, min: 1, ticks: { precision: 0 } });
    config.options.plugins.tooltip.callbacks.label = (item) => `${item.dataset.label} · P${item.parsed.y}`;
    return config;
  }
  return {
    render(frame) {
      writeLegend(host.legend, frame.bikes.map((number) => bikeEntry(bikeOf(frame.view, number), frame.palette)));
      const chart = host.chart(makeConfig);
      const changed = updateDatasets(chart, positionSeries(frame.view, frame.bikes).map((bike) => ({
        key: `positions:${bike.number}`, label: `#${bike.number}`, data: bike.points, borderColor: frame.palette.colour(bike.number), backgroundColor: frame.palette.colour(bike.number),
        pointRadius: 0, borderWidth: 2, stepped: false,
      })));
      setTitles(chart, t('vw_axis_lap'), t('vw_axis_position'));
      refreshChart(chart, changed);
    },
  };
}

registerView({ id: 'positions', tab: 'vw_tab_positions', surface: 'chart', create: createPositions });
