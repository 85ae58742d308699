// One view shown in one place: the analysis column (views/switcher.js) or a container
// of its own (a floating panel, a widget, a second window, a printed page: mountView).
// The view builds its options once into host.options and keeps its option values in its
// instance; the place gives it its frame (its bikes, reference, settings and colours,
// views/frame.js) and decides when it is on screen, and a view off screen is only
// marked stale and draws when it is shown again.
import { el } from '../core/dom.js';
import { themedChart } from '../core/charts.js';
import { t } from '../core/i18n.js';
import { describeError, reportProblem } from '../core/problems.js';
import { relabel } from './controls.js';
import { FRAME_STORES, createPlaceSelection, frameSource, onBatch } from './frame.js';
import { getView } from './registry.js';

// The element of a view's container named `name`: the page's own element of that id
// when the container holds it (the analysis column), else a child made once and found
// again by its data-part (a widget, where ids would repeat).
export function part(container, name, tag = 'div', props = {}) {
  const found = container.querySelector(`#${CSS.escape(name)}`) ?? container.querySelector(`[data-part="${CSS.escape(name)}"]`);
  if (found) return found;
  const made = el(tag, { ...props, data: { ...(props.data ?? {}), part: name } });
  container.append(made);
  return made;
}

// A table's figures are right-aligned (cells of class vw-num): the head of such a
// column follows its first row, so heading and figures line up on the same edge.
function alignHeads(container) {
  for (const table of container.querySelectorAll('table.vt')) {
    const first = table.tBodies[0]?.rows[0];
    const heads = table.tHead?.rows[0]?.cells ?? [];
    for (let i = 0; i < heads.length; i += 1) {
      const numeric = first?.cells[i]?.classList.contains('vw-num') === true;
      if (heads[i].classList.contains('vw-num') !== numeric) heads[i].classList.toggle('vw-num', numeric);
    }
  }
}

// place: { legend, wrap(id), chart(viewId, makeConfig), currentChart(viewId), redraw(slot),
//   frame() (the place's frame), stores (the names of the stores of the place's own) }
export function createSlot(definition, place) {
  const options = el('div', { class: 'vw-opts', data: { view: definition.id } });
  let stale = true;
  let released = false;
  const cleanups = [];
  // The containers the view drew into, whose tables are aligned once it has drawn.
  const wraps = new Set();
  const host = Object.freeze({
    id: definition.id,
    options,
    legend: place.legend,
    wrap: (id) => {
      const wrap = place.wrap(id);
      if (wrap) wraps.add(wrap);
      return wrap;
    },
    // The view's chart on the place's canvas, made by makeConfig() when the view does
    // not hold the canvas yet; later calls give the same chart, to update in place.
    chart: (makeConfig) => place.chart(definition.id, makeConfig),
    currentChart: () => place.currentChart(definition.id),
    // An option of the view changed: draw again now (or when shown).
    refresh: () => {
      stale = true;
      if (!released) place.redraw(slot);
    },
    frame: place.frame,
    onRelease: (cleanup) => cleanups.push(cleanup),
  });
  const instance = definition.create(host) ?? {};
  // A place with a selection of its own draws again for it, not for the page's.
  const frameStores = place.stores?.length ? FRAME_STORES.filter((name) => name !== 'selection') : FRAME_STORES;
  const watched = new Set([...frameStores, ...(definition.watch ?? []), ...(place.stores ?? [])]);

  const slot = {
    definition,
    options,
    host,
    isStale: () => stale,
    markStale: () => {
      stale = true;
    },
    // Whether a batch that changed `names` concerns this view.
    concerns: (names) => [...names].some((name) => watched.has(name)),
    surface: () => (typeof instance.surface === 'function' ? instance.surface() : definition.surface),
    render(frame) {
      if (released) return;
      stale = false;
      try {
        relabel(options);
        instance.render?.(frame);
        for (const wrap of wraps) alignHeads(wrap);
      } catch (error) {
        reportProblem('views', `Vue ${definition.id} : ${describeError(error)}`, { loud: true });
      }
    },
    release() {
      if (released) return;
      released = true;
      for (const cleanup of cleanups.splice(0)) cleanup();
      instance.release?.();
    },
  };
  return slot;
}

// Shows a view inside a container of its own (a floating panel, a widget, a second
// window, a printed page): its options, legend, chart canvas with the empty state, and
// its content. The view draws while the container is in the document and shown; it
// lets go of everything once the container has left the document, or when release() is
// called. With `bikes` the place holds a selection of its own (those bikes and
// `reference`), which its controls change; without, it follows the page's. options:
// {percent, stintSetting} in place of the page's settings; palette: the element whose
// tokens colour it (the container itself by default).
export function mountView(id, container, { bikes = null, reference = null, options = {}, palette = container } = {}) {
  const definition = getView(id);
  if (!definition) throw new TypeError(`Vue inconnue : ${id}`);
  const opts = el('div', { class: 'opts' });
  const legend = el('div', { class: 'legendrow' });
  const canvas = el('canvas');
  const empty = el('div', { class: 'empty-state', hidden: true }, el('b', { text: t('vw_empty_title') }), el('span', { text: t('vw_empty_hint') }));
  const canvasHost = el('div', { class: 'canvas-host' }, canvas, empty);
  const body = el('div', { class: 'view-wrap' });
  container.append(opts, legend, canvasHost, body);
  let chart = null;
  const own = Array.isArray(bikes) ? createPlaceSelection({ bikes, reference }) : null;
  const currentFrame = frameSource({ own, options, palette });
  const place = {
    frame: currentFrame,
    stores: own ? [own.name] : [],
    legend,
    wrap: () => body,
    chart(viewId, makeConfig) {
      if (!chart) chart = themedChart(canvas, makeConfig(), palette);
      return chart;
    },
    currentChart: () => chart,
    redraw: () => {
      if (onScreen()) draw(currentFrame());
    },
  };
  const onScreen = () => container.isConnected && container.checkVisibility?.() !== false;
  const slot = createSlot(definition, place);
  opts.append(slot.options);

  function draw(frame) {
    const surface = slot.surface();
    const isEmpty = definition.needsBikes && frame.bikes.length === 0;
    canvasHost.hidden = !(surface === 'chart' || isEmpty);
    canvas.hidden = surface !== 'chart';
    body.hidden = surface === 'chart' || isEmpty;
    empty.hidden = !isEmpty;
    empty.firstChild.textContent = t('vw_empty_title');
    empty.lastChild.textContent = t('vw_empty_hint');
    slot.render(frame);
  }
  const stop = onBatch((names) => {
    if (!container.isConnected) {
      release();
      return;
    }
    if (!slot.concerns(names)) return;
    slot.markStale();
    if (onScreen()) draw(currentFrame());
  });
  function release() {
    stop();
    slot.release();
    chart?.destroy();
    chart = null;
  }
  if (onScreen()) draw(currentFrame());
  return Object.freeze({
    release,
    // What the place shows: its frame as the view last drew it.
    frame: () => currentFrame(),
    // The container was shown again: draw what changed meanwhile.
    show: () => {
      if (slot.isStale()) draw(currentFrame());
    },
  });
}
