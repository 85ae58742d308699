// "Plan de course": one row per selected bike, its stints as blocks in the colour of
// their number, its stops with their durations, and the stops still to come.
import { el } from '../core/dom.js';
import { t, tCount } from '../core/i18n.js';
import { bikeColourToken } from '../logic/bike_colours.js';
import { racePlan } from '../logic/race_plan.js';
import { seatTimeText, timeText } from '../logic/view_format.js';
import { choice, fieldButtons, label, toggles } from './controls.js';
import { registerView } from './registry.js';

const BLOCK_TEXTS = [['number', 'vw_so_b_number'], ['laps', 'vw_so_b_laps'], ['duration', 'vw_so_b_duration'],
  ['rider', 'vw_so_b_rider'], ['clean', 'vw_so_b_clean'], ['all', 'vw_so_b_all']];

function tickStep(span) {
  for (const step of [5, 10, 20, 25, 50]) if (span / step <= 12) return step;
  return 100;
}

function createRacePlan(host) {
  const state = { texts: new Set(['number', 'laps', 'rider', 'clean']), stops: true };
  const categories = fieldButtons({ title: 'vw_so_category' });
  host.options.classList.add('so-header');
  host.options.append(
    label('vw_so_title', 'span', { class: 'vw-title' }),
    categories.node,
    choice('vw_so_axis', [['lap', 'vw_so_axis_lap']], 'lap', () => {}),
    toggles('vw_so_block', BLOCK_TEXTS, (value) => state.texts.has(value), (value, on) => {
      if (on) state.texts.add(value);
      else state.texts.delete(value);
      host.refresh();
    }),
    toggles(null, [['stops', 'vw_so_stops']], () => state.stops, (value, on) => {
      state.stops = on;
      host.refresh();
    }),
    label('vw_so_legend', 'span', { class: 'vw-hint' }),
  );

  // One tooltip for every block, filled from the block under the pointer.
  const tooltip = el('div', { class: 'so-tooltip', hidden: true });
  const details = new WeakMap();
  let wrap = null;
  const hide = () => {
    tooltip.hidden = true;
  };
  const onMove = (event) => {
    const block = event.target.closest?.('.so-block');
    const text = block ? details.get(block) : null;
    if (!text) return hide();
    if (!tooltip.isConnected) document.body.append(tooltip);
    tooltip.replaceChildren(...text.map((line, i) => el(i === 0 ? 'b' : 'div', { text: line })));
    tooltip.hidden = false;
    tooltip.style.left = `${Math.min(event.clientX + 12, window.innerWidth - 310)}px`;
    tooltip.style.top = `${event.clientY + 14}px`;
  };
  host.onRelease(() => tooltip.remove());

  // The nodes of the last drawing by what they show, so that a poll that adds a lap
  // moves the blocks (their place on the axis) and makes only the ones that changed.
  let shown = new Map();
  let drawing = null;
  function reuse(key, signature, make) {
    const held = shown.get(key);
    const node = held && held.signature === signature ? held.node : make();
    drawing.set(key, { node, signature });
    return node;
  }
  function put(node, left, width = null) {
    if (node.style.left !== left) node.style.left = left;
    if (width !== null && node.style.width !== width) node.style.width = width;
    return node;
  }
  function fill(parent, children) {
    const current = parent.children;
    if (current.length === children.length && children.every((child, i) => current[i] === child)) return;
    parent.replaceChildren(...children);
  }

  // A block's node, kept with the block (the same object while its bike's history
  // stands) for the texts it was made in; only its place on the axis moves.
  const blockNodes = new WeakMap();
  let textsKey = '';
  function blockNode(row, block, span, from) {
    const held = blockNodes.get(block);
    const node = held && held.texts === textsKey ? held.node : makeBlock(row, block);
    blockNodes.set(block, { node, texts: textsKey });
    return put(node, `${((block.from - from) / span) * 100}%`, `${((block.to - block.from) / span) * 100}%`);
  }

  function makeBlock(row, block) {
    const lines = [];
    if (state.texts.has('number')) lines.push(block.label);
    if (state.texts.has('laps')) lines.push(`${block.laps}L`);
    if (state.texts.has('duration') && block.seconds !== null) lines.push(seatTimeText(block.seconds));
    if (state.texts.has('rider') && block.rider) lines.push(block.rider);
    if (state.texts.has('clean') && block.cleanMeanMs !== null) lines.push(timeText(block.cleanMeanMs));
    if (state.texts.has('all') && block.meanMs !== null) lines.push(timeText(block.meanMs));
    const tip = [
      `#${row.number} · ${block.label}`,
      tCount('vw_so_tip_laps', block.laps, { from: Math.max(0, block.from + 1), to: block.to }),
      block.rider ? t('vw_so_tip_rider', { rider: block.rider }) : null,
      block.seconds !== null ? t('vw_so_tip_duration', { time: seatTimeText(block.seconds) }) : null,
      t('vw_so_tip_clean', { time: timeText(block.cleanMeanMs) }),
      t('vw_so_tip_all', { time: timeText(block.meanMs) }),
    ].filter(Boolean);
    const made = el('div', { class: 'so-block', style: { background: `var(--data-${block.slot})` } }, lines.map((line) => el('span', { text: line })));
    details.set(made, tip);
    return made;
  }

  function rowNode(row, from, span) {
    const at = (x) => `${((x - from) / span) * 100}%`;
    const children = row.blocks.map((block) => blockNode(row, block, span, from));
    if (row.projection) {
      const { projection } = row;
      children.push(put(reuse(`${row.number}:area`, '', () => el('div', { class: 'so-proj-area' })), at(projection.from), `${((projection.to - projection.from) / span) * 100}%`));
      projection.stops.forEach((x, i) => {
        const title = t('vw_so_projected', { lap: x });
        children.push(put(reuse(`${row.number}:p${i}`, title, () => el('div', { class: 'so-proj', attrs: { title } })), at(x)));
      });
    }
    if (state.stops) {
      row.stops.forEach((stop, i) => {
        children.push(put(reuse(`${row.number}:s${i}`, '', () => el('div', { class: 'so-stop' })), at(stop.x)));
        // A stop without a duration gets its line only.
        if (stop.seconds !== null) {
          const text = `${stop.seconds}s`;
          children.push(put(reuse(`${row.number}:d${i}`, text, () => el('span', { class: 'so-bubble', text })), at(stop.x)));
        }
      });
    }
    const track = reuse(`${row.number}:track`, '', () => el('div', { class: 'so-track' }));
    fill(track, children);
    return reuse(`${row.number}:row`, row.team, () => {
      const label = el('div', { class: 'so-label' }, el('i', { class: 'vw-dot', style: { background: `var(${bikeColourToken(row.number)})` } }),
        el('b', { text: `#${row.number}` }), ` ${row.team}`);
      return el('div', { class: 'so-row' }, label, track);
    });
  }

  return {
    render(frame) {
      categories.update(frame);
      wrap = host.wrap('stratOverviewWrap');
      if (!wrap.dataset.tooltip) {
        wrap.dataset.tooltip = '1';
        wrap.addEventListener('mousemove', onMove);
        wrap.addEventListener('mouseleave', hide);
      }
      const plan = racePlan(frame.view, frame.bikes, { percent: frame.percent, now: frame.now, stintSetting: frame.stintSetting, manualTargets: frame.manualTargets });
      const span = Math.max(1, plan.to - plan.from);
      const step = tickStep(span);
      const ticks = [];
      for (let lap = Math.ceil(Math.max(0, plan.from) / step) * step; lap <= plan.to; lap += step) {
        ticks.push(el('span', { class: 'so-tick', style: { left: `${((lap - plan.from) / span) * 100}%` }, text: String(lap) }));
      }
      hide();
      drawing = new Map();
      textsKey = `${frame.lang}|${[...state.texts].join()}`;
      const axis = reuse('axis', '', () => el('div', { class: 'so-axis' }));
      axis.replaceChildren(...ticks);
      const rows = plan.rows.map((row) => rowNode(row, plan.from, span));
      shown = drawing;
      fill(wrap, [axis, ...rows]);
    },
  };
}

registerView({ id: 'stratoverview', tab: 'vw_tab_stratoverview', surface: 'stratOverviewWrap', national: false, create: createRacePlan });
