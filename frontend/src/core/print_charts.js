// Charts for printed documents: drawn once by Chart.js on a canvas of their own, without
// animation, in fixed colours that print well on white (never the theme's: a report is
// white whatever the application's theme), and handed over as a PNG data address; the
// canvas is gone before the document is printed. A data set may name a theme token in
// `colourToken`, as the on-screen charts do: it is given the token's print colour here.

// The print palette: ink, grid and text, and a print colour for each token the
// on-screen charts colour their data sets with.
export const PRINT_INK = '#111827';
export const PRINT_GRID = '#E5E7EB';
export const PRINT_TEXT = '#374151';
export const PRINT_MUTED = '#6B7280';
export const PRINT_COLOURS = Object.freeze({
  '--go': '#059669',
  '--warn': '#D97706',
  '--danger': '#DC2626',
  '--dim': PRINT_MUTED,
  '--ink': PRINT_INK,
  '--data-1': '#2563EB',
  '--data-2': '#DC2626',
  '--data-3': '#2563EB',
  '--data-4': '#7C3AED',
  '--data-5': '#D97706',
  '--data-6': '#0891B2',
});

// Pictures are drawn at this many device pixels per CSS pixel: sharp on paper at the
// size the document shows them.
export const PRINT_SCALE = 1.5;

// An axis in print colours; `extra` adds or replaces options.
export function printAxis(title, { ticks = {}, ...extra } = {}) {
  return {
    grid: { color: PRINT_GRID }, border: { color: PRINT_GRID },
    title: { display: Boolean(title), text: title, color: PRINT_TEXT, font: { size: 12 } },
    ...extra,
    ticks: { color: PRINT_TEXT, font: { size: 12 }, ...ticks },
  };
}

function printColours(config) {
  for (const dataset of config.data?.datasets ?? []) {
    const colour = PRINT_COLOURS[dataset.colourToken];
    if (!colour) continue;
    dataset.borderColor ??= colour;
    dataset.backgroundColor ??= colour;
  }
  for (const scale of Object.values(config.options?.scales ?? {})) {
    scale.grid = { color: PRINT_GRID, ...(scale.grid ?? {}) };
    scale.border = { color: PRINT_GRID, ...(scale.border ?? {}) };
    scale.ticks = { color: PRINT_TEXT, ...(scale.ticks ?? {}) };
    if (scale.title) scale.title = { color: PRINT_TEXT, ...scale.title };
  }
}

// Draws `config` (a Chart.js configuration) as a `width` × `height` picture and gives its
// PNG data address, or null without Chart.js. `plugins`: drawing of the chart's own.
export function printChart(config, { width, height, plugins = [] }) {
  const { Chart } = globalThis;
  if (!Chart) return null;
  printColours(config);
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(width * PRINT_SCALE);
  canvas.height = Math.round(height * PRINT_SCALE);
  canvas.style.cssText = `position:fixed;left:-20000px;top:0;width:${width}px;height:${height}px`;
  document.body.append(canvas);
  let chart = null;
  try {
    chart = new Chart(canvas, {
      ...config,
      plugins,
      options: {
        ...config.options, responsive: false, animation: false, devicePixelRatio: PRINT_SCALE,
        plugins: { legend: { display: false }, tooltip: { enabled: false }, ...(config.options?.plugins ?? {}) },
      },
    });
    return canvas.toDataURL('image/png');
  } finally {
    chart?.destroy();
    canvas.remove();
  }
}
