// Charts drawn with the theme's tokens, as the chart's place resolves them (its
// element's computed style: a panel may map the tokens onto values of its own). Chart.js
// copies every colour when a chart is made, so each chart made here is recoloured and
// redrawn when the theme changes: grid lines in --chart-grid, tick and legend text in
// --dim, and each data set that names a token in `colourToken` (a series colour
// "--data-3", a status "--go") in it.
import { onTheme, token } from './theme.js';

// Each chart with the element whose tokens colour it.
const charts = new Map();

function chartColours(element) {
  const read = (name) => token(name, element);
  return { grid: read('--chart-grid'), text: read('--dim'), ink: read('--ink'), panel: read('--panel2'), line: read('--line') };
}

function live(chart) {
  return chart.canvas !== null && globalThis.Chart.getChart(chart.canvas) === chart;
}

function paint(chart, element) {
  const colours = chartColours(element);
  const { options } = chart;
  for (const scale of Object.values(options.scales ?? {})) {
    scale.grid ??= {};
    scale.grid.color = colours.grid;
    scale.border ??= {};
    scale.border.color = colours.grid;
    scale.ticks ??= {};
    scale.ticks.color = colours.text;
    if (scale.title) scale.title.color = colours.text;
  }
  options.plugins ??= {};
  options.plugins.legend ??= {};
  options.plugins.legend.labels ??= {};
  options.plugins.legend.labels.color = colours.text;
  options.plugins.tooltip ??= {};
  Object.assign(options.plugins.tooltip, {
    backgroundColor: colours.panel, borderColor: colours.line, borderWidth: 1,
    titleColor: colours.ink, bodyColor: colours.ink,
  });
  for (const dataset of chart.data.datasets) {
    if (!dataset.colourToken) continue;
    const colour = token(dataset.colourToken, element);
    dataset.borderColor = colour;
    dataset.backgroundColor = colour;
  }
}

// Makes a Chart.js chart on `canvas` that follows the theme, in the colours of
// `element` (the canvas's place; the canvas itself by default); destroy it as usual.
export function themedChart(canvas, config, element = canvas) {
  const { Chart } = globalThis;
  Chart.defaults.font.family = token('--sans');
  Chart.defaults.color = token('--dim');
  const chart = new Chart(canvas, config);
  paint(chart, element);
  chart.update('none');
  charts.set(chart, element);
  return chart;
}

onTheme(() => {
  if (globalThis.Chart) globalThis.Chart.defaults.color = token('--dim');
  for (const [chart, element] of charts) {
    if (!live(chart)) {
      charts.delete(chart);
      continue;
    }
    paint(chart, element);
    chart.update('none');
  }
});
