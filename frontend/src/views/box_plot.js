// A box-and-whisker chart type of our own, since Chart.js carries none: the box is a
// floating bar from the first to the third quartile (a bar of Chart.js's own), and over
// it each value's `stats` draw the middle line and the whiskers with their caps. The
// same type draws a mean ± σ bar: its box spans one σ each side and has no whiskers.
let registered = false;

export const BOX_PLOT = 'qvBoxPlot';

export function registerBoxPlot() {
  const { Chart } = globalThis;
  if (registered || !Chart) return;
  registered = true;

  class BoxPlotController extends Chart.BarController {
    static id = BOX_PLOT;

    draw() {
      super.draw();
      const { ctx } = this.chart;
      const meta = this.getMeta();
      const dataset = this.getDataset();
      const y = (value) => meta.vScale.getPixelForValue(value);
      const line = (x1, y1, x2, y2) => {
        ctx.beginPath();
        ctx.moveTo(x1, y1);
        ctx.lineTo(x2, y2);
        ctx.stroke();
      };
      ctx.save();
      ctx.lineWidth = 1.5;
      meta.data.forEach((bar, index) => {
        const stats = dataset.stats?.[index];
        if (!stats || bar.skip) return;
        const { x, width } = bar.getProps(['x', 'width'], true);
        ctx.strokeStyle = dataset.middleColour ?? '#888';
        if (Number.isFinite(stats.middle)) line(x - width / 2, y(stats.middle), x + width / 2, y(stats.middle));
        ctx.strokeStyle = (Array.isArray(dataset.borderColor) ? dataset.borderColor[index] : dataset.borderColor) ?? '#888';
        for (const [end, edge] of [[stats.low, stats.box[0]], [stats.high, stats.box[1]]]) {
          if (!Number.isFinite(end)) continue;
          line(x, y(edge), x, y(end));
          line(x - width / 4, y(end), x + width / 4, y(end));
        }
      });
      ctx.restore();
    }
  }
  Chart.register(BoxPlotController);
}
