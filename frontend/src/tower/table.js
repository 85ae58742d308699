// The standings table: one renderer for every place that shows the tower (the Course
// space's column, the dashboard's standings widget). It is given its table element and
// draws the model it is handed, updating the rows in place: a row keeps its element
// for as long as its bike is listed, a cell is written only when its value changed, and
// rows move only when the order changed. A refresh that changes nothing touches
// nothing, so no animation restarts.
//
// Animations keep their phase: a blinking chip or a flashing record is put at the point
// of its timeline counted from its start (phaseOf(key), wall milliseconds) when its
// class is set and again when its row moves, since moving an element restarts them.
import { el, setAttr } from '../core/dom.js';
import { animationTime } from '../logic/tower.js';

const SLIDE_MS = 450;
const DRAG_THRESHOLD_PX = 5;
// The columns that stay at the left edge while the table scrolls sideways (the
// stylesheet makes them sticky; their offsets depend on the user's layout).
const STICKY_COLUMNS = new Set(['col-pos', 'col-num']);

// Cells are flat objects of plain values: equal when every field is.
function sameCell(a, b) {
  if (!a || !b) return false;
  let count = 0;
  for (const key in a) {
    if (a[key] !== b[key]) return false;
    count += 1;
  }
  for (const key in b) count -= 1;
  return count === 0;
}

function setClass(node, name) {
  if (node.className !== name) node.className = name;
}

function setTitle(node, title) {
  const value = title || null;
  if (node.getAttribute('title') !== value) setAttr(node, 'title', value);
}

// The td's own text: one text node, written only when it changes.
function setOwnText(node, text) {
  const value = text ?? '';
  const first = node.firstChild;
  if (first && first.nodeType === Node.TEXT_NODE && !first.nextSibling) {
    if (first.nodeValue !== value) first.nodeValue = value;
  } else if (value || node.firstChild) {
    node.replaceChildren(document.createTextNode(value));
  }
}

// table: a table.tw, with or without its thead > tr and tbody.
// handlers: toggle(number), pin(number), reference(number), moveColumn(id, beforeId),
// resizeColumn(id, width), tooltip (the element that shows a header's explanation).
export function createTowerTable(table, handlers) {
  const headRow = table.querySelector('thead > tr') ?? table.appendChild(el('thead')).appendChild(el('tr'));
  const body = table.querySelector('tbody') ?? table.appendChild(el('tbody'));
  const rows = new Map();
  let columns = [];
  let columnKey = '';
  let phaseOf = () => performance.now();

  // ---- cells ----

  // Nodes whose animations are to be put in phase once the rows are in place, with their keys.
  const pending = new Map();

  function animate(view, node, key) {
    if (!key) {
      view.anims.delete(node);
      return;
    }
    if (view.anims.get(node) === key) return;
    view.anims.set(node, key);
    pending.set(node, key);
  }

  // Forgets the animations of nodes a cell no longer holds.
  function forget(view, root) {
    for (const node of view.anims.keys()) if (root.contains(node)) view.anims.delete(node);
  }

  function putInPhase() {
    const now = performance.now();
    for (const [node, key] of pending) {
      if (!node.isConnected) continue;
      for (const animation of node.getAnimations()) animation.currentTime = animationTime(phaseOf(key), now);
    }
    pending.clear();
  }

  const KINDS = {
    text: {
      build: () => {},
      update(view, td, cell) {
        setOwnText(td, cell.text);
        setClass(td, cell.cls ?? '');
        setTitle(td, cell.title);
        animate(view, td, cell.anim);
      },
    },
    brand: {
      build: () => {},
      update(view, td, cell) {
        if (cell.src) {
          const image = td.firstElementChild?.tagName === 'IMG' ? td.firstElementChild
            : td.appendChild(el('img', { class: 'brand-logo', attrs: { alt: '', draggable: 'false' } }));
          if (td.firstChild !== image) td.replaceChildren(image);
          if (image.getAttribute('src') !== cell.src) setAttr(image, 'src', cell.src);
          if (image.getAttribute('alt') !== cell.text) setAttr(image, 'alt', cell.text);
          setTitle(td, cell.text);
          setClass(td, '');
        } else {
          setOwnText(td, cell.text);
          setTitle(td, null);
          setClass(td, 'brand-name');
        }
      },
    },
    pin: {
      build(td) {
        td.append(el('button', { class: 'pin-star', text: '★', attrs: { type: 'button' } }), el('span', { class: 'bbar' }));
      },
      update(view, td, cell) {
        const [star, bar] = td.children;
        setClass(star, cell.pinned ? 'pin-star pinned' : 'pin-star');
        setTitle(star, cell.title);
        if (star.getAttribute('aria-pressed') !== String(cell.pinned)) star.setAttribute('aria-pressed', String(cell.pinned));
        if (bar.style.background !== cell.colour) bar.style.background = cell.colour;
      },
    },
    lap: {
      build: () => {},
      update(view, td, cell) {
        if (cell.chip) {
          let chip = td.firstElementChild;
          if (!chip || td.firstChild !== chip || chip.nextSibling) {
            forget(view, td);
            chip = el('span');
            td.replaceChildren(chip);
          }
          setClass(chip, cell.chip);
          setOwnText(chip, cell.text);
          setClass(td, '');
          animate(view, td, '');
          animate(view, chip, cell.anim);
        } else {
          if (td.firstElementChild) forget(view, td.firstElementChild);
          setOwnText(td, cell.text);
          setClass(td, cell.cls ?? '');
          animate(view, td, cell.anim);
        }
      },
    },
    gauge: {
      build(td) {
        td.append(el('div', { class: 'gauge' },
          el('div', { class: 'gauge-fill' }), el('div', { class: 'gauge-mark' }),
          el('div', { class: 'gauge-txt' }, el('span', { class: 'gauge-val' }), el('span', { class: 'box-chip gauge-chip', hidden: true }))));
      },
      update(view, td, cell, previous) {
        const gauge = td.firstElementChild;
        const [fill, mark, text] = gauge.children;
        const [value, chip] = text.children;
        if (!previous || previous.fill !== cell.fill) fill.style.width = `${cell.fill}%`;
        if (!previous || previous.stage !== cell.stage) setClass(fill, `gauge-fill stage-${cell.stage}`);
        if (!previous || previous.mark !== cell.mark) {
          mark.hidden = cell.mark < 0;
          mark.style.left = cell.mark < 0 ? '' : `${cell.mark}%`;
        }
        setOwnText(value, cell.text);
        if (chip.hidden !== !cell.chip) chip.hidden = !cell.chip;
        setOwnText(chip, cell.chip);
        setClass(chip, cell.chip === 'BOX' ? 'box-chip gauge-chip blink' : 'box-chip gauge-chip');
        animate(view, chip, cell.anim);
        setTitle(gauge, cell.title);
      },
    },
  };

  function updateCell(view, column, cell) {
    const held = view.cells.get(column.id);
    if (held && sameCell(held.cell, cell)) return;
    const kind = KINDS[cell.kind ?? 'text'];
    let td = held?.td;
    if (!td || held.kind !== (cell.kind ?? 'text')) {
      const fresh = el('td', { data: { col: column.col } });
      kind.build(fresh);
      if (td) {
        forget(view, td);
        td.replaceWith(fresh);
      }
      td = fresh;
    }
    kind.update(view, td, cell, held && held.kind === (cell.kind ?? 'text') ? held.cell : null);
    view.cells.set(column.id, { td, cell, kind: cell.kind ?? 'text' });
  }

  // ---- rows ----

  function buildRow(row) {
    const tr = el('tr', { data: { bike: row.number } });
    const view = { tr, number: row.number, cls: null, cells: new Map(), anims: new Map() };
    for (const column of columns) {
      updateCell(view, column, row.cells[column.id] ?? { text: '' });
      tr.append(view.cells.get(column.id).td);
    }
    setClass(tr, row.cls);
    view.cls = row.cls;
    return view;
  }

  function updateRow(view, row) {
    if (view.cls !== row.cls) {
      setClass(view.tr, row.cls);
      view.cls = row.cls;
    }
    for (const column of columns) updateCell(view, column, row.cells[column.id] ?? { text: '' });
  }

  // The rows that can stay where they are: the longest run already in the wanted order.
  function keepers(order) {
    const position = new Map([...body.children].map((tr, i) => [tr, i]));
    const indices = order.map((view) => position.get(view.tr) ?? -1);
    const tails = [];
    const previous = new Array(indices.length).fill(-1);
    indices.forEach((value, i) => {
      if (value < 0) return;
      let low = 0;
      let high = tails.length;
      while (low < high) {
        const middle = (low + high) >> 1;
        if (indices[tails[middle]] < value) low = middle + 1;
        else high = middle;
      }
      if (low > 0) previous[i] = tails[low - 1];
      tails[low] = i;
    });
    const kept = new Set();
    for (let i = tails.length ? tails[tails.length - 1] : -1; i >= 0; i = previous[i]) kept.add(order[i]);
    return kept;
  }

  function inOrder(order) {
    let node = body.firstElementChild;
    for (const view of order) {
      if (node !== view.tr) return false;
      node = node.nextElementSibling;
    }
    return node === null;
  }

  function reorder(order, motion) {
    if (inOrder(order)) return;
    const kept = keepers(order);
    const moving = order.filter((view) => !kept.has(view));
    if (!moving.length) return;
    const attached = order.filter((view) => view.tr.isConnected);
    const before = motion ? new Map(attached.map((view) => [view, view.tr.getBoundingClientRect().top])) : null;
    for (let i = order.length - 1; i >= 0; i -= 1) {
      const view = order[i];
      if (kept.has(view)) continue;
      body.insertBefore(view.tr, order[i + 1]?.tr ?? null);
    }
    // A moved row's animations started again: put them back in phase.
    for (const view of moving) for (const [node, key] of view.anims) pending.set(node, key);
    if (!before) return;
    for (const [view, top] of before) {
      const shift = top - view.tr.getBoundingClientRect().top;
      if (Math.abs(shift) < 0.5) continue;
      view.tr.animate([{ transform: `translateY(${shift}px)` }, { transform: 'translateY(0)' }],
        { duration: SLIDE_MS, easing: 'cubic-bezier(.65,0,.35,1)' });
    }
  }

  // ---- header ----

  // Each sticky column sticks where the sticky columns before it end, whatever the
  // order the user gave them; measured again whenever one of them changes width.
  function placeSticky() {
    let left = 0;
    for (const th of headRow.children) {
      if (!STICKY_COLUMNS.has(th.dataset.col)) continue;
      const name = `--tw-left-${th.dataset.col}`;
      if (table.style.getPropertyValue(name) !== `${left}px`) table.style.setProperty(name, `${left}px`);
      left += th.offsetWidth;
    }
  }
  const stickyWidths = typeof ResizeObserver === 'function' ? new ResizeObserver(placeSticky) : null;

  function buildHead() {
    stickyWidths?.disconnect();
    headRow.replaceChildren(...columns.map((column) => {
      const th = el('th', { data: { col: column.col, 'col-id': column.id }, text: column.title },
        el('span', { class: 'col-resizer', attrs: { 'aria-hidden': 'true' } }));
      applyWidth(th, column.width);
      if (STICKY_COLUMNS.has(column.col)) stickyWidths?.observe(th);
      return th;
    }));
    placeSticky();
  }

  function applyWidth(th, width) {
    const value = width ? `${width}px` : '';
    for (const property of ['width', 'minWidth', 'maxWidth']) if (th.style[property] !== value) th.style[property] = value;
  }

  function syncHead(next) {
    const key = next.map((column) => `${column.id}:${column.title}:${column.tip}`).join('|');
    if (key === columnKey) {
      next.forEach((column, i) => {
        if (column.width !== columns[i].width) applyWidth(headRow.children[i], column.width);
      });
      columns = next;
      return false;
    }
    const reshaped = next.map((column) => column.id).join('|') !== columns.map((column) => column.id).join('|');
    columns = next;
    columnKey = key;
    buildHead();
    return reshaped;
  }

  // ---- events ----

  const numberOf = (event) => event.target.closest?.('tr[data-bike]')?.dataset.bike ?? null;
  body.addEventListener('click', (event) => {
    const number = numberOf(event);
    if (number === null) return;
    if (event.target.closest('.pin-star')) handlers.pin?.(number);
    else handlers.toggle?.(number);
  });
  // The right click makes the reference bike; the web view's own menu never shows here.
  body.addEventListener('contextmenu', (event) => {
    const number = numberOf(event);
    if (number === null) return;
    event.preventDefault();
    handlers.reference?.(number);
  });

  const columnOf = (node) => node?.closest?.('th[data-col-id]') ?? null;
  let drag = null;
  headRow.addEventListener('pointerdown', (event) => {
    const th = columnOf(event.target);
    if (!th || event.button !== 0) return;
    const resizing = event.target.classList.contains('col-resizer');
    // A resize drag belongs to the handle alone: it never starts a column move.
    event.preventDefault();
    drag = { th, id: th.dataset.colId, resizing, x: event.clientX, width: th.getBoundingClientRect().width, moved: false };
    headRow.setPointerCapture?.(event.pointerId);
  });
  headRow.addEventListener('pointermove', (event) => {
    if (!drag) return;
    const dx = event.clientX - drag.x;
    if (!drag.moved && Math.abs(dx) < DRAG_THRESHOLD_PX) return;
    drag.moved = true;
    if (drag.resizing) {
      drag.current = Math.max(24, Math.round(drag.width + dx));
      applyWidth(drag.th, drag.current);
    }
    else drag.th.classList.add('col-dragging');
  });
  const endDrag = (event) => {
    if (!drag) return;
    const { th, id, resizing, moved, current } = drag;
    drag = null;
    th.classList.remove('col-dragging');
    if (!moved) return;
    if (resizing) {
      handlers.resizeColumn?.(id, current);
      return;
    }
    const target = columnOf(document.elementFromPoint(event.clientX, event.clientY));
    if (!target || target === th) return;
    const box = target.getBoundingClientRect();
    const after = event.clientX > box.left + box.width / 2;
    const beforeTh = after ? target.nextElementSibling : target;
    handlers.moveColumn?.(id, beforeTh === th ? null : beforeTh?.dataset.colId ?? null);
  };
  headRow.addEventListener('pointerup', endDrag);
  headRow.addEventListener('pointercancel', () => {
    drag?.th.classList.remove('col-dragging');
    drag = null;
  });

  headRow.addEventListener('mouseover', (event) => {
    const th = columnOf(event.target);
    const tip = handlers.tooltip;
    if (!th || !tip || drag) return;
    const column = columns.find((item) => item.id === th.dataset.colId);
    if (!column?.tip) return;
    tip.textContent = column.tip;
    const box = th.getBoundingClientRect();
    tip.style.left = `${Math.round(box.left)}px`;
    tip.style.top = `${Math.round(box.bottom + 4)}px`;
    tip.classList.add('tt-on');
  });
  headRow.addEventListener('mouseout', (event) => {
    if (columnOf(event.relatedTarget) === columnOf(event.target)) return;
    handlers.tooltip?.classList.remove('tt-on');
  });

  return {
    // model: {columns: [{id, col, title, tip, width}], rows: [{number, cls, cells}],
    // motion (rows may slide), phaseOf(key)}.
    render(model) {
      phaseOf = model.phaseOf ?? phaseOf;
      if (syncHead(model.columns)) {
        for (const view of rows.values()) view.tr.remove();
        rows.clear();
      }
      const order = model.rows.map((row) => {
        let view = rows.get(row.number);
        if (view) updateRow(view, row);
        else {
          view = buildRow(row);
          rows.set(row.number, view);
        }
        return view;
      });
      const listed = new Set(model.rows.map((row) => row.number));
      for (const [number, view] of rows) {
        if (listed.has(number)) continue;
        view.tr.remove();
        rows.delete(number);
      }
      reorder(order, Boolean(model.motion));
      if (pending.size) putInPhase();
    },
    rowOf: (number) => rows.get(number)?.tr ?? null,
    destroy() {
      stickyWidths?.disconnect();
      headRow.replaceChildren();
      body.replaceChildren();
      rows.clear();
    },
  };
}
