// An editor typed into a table cell (a stop's note, a stint's note or corrected
// consumption) that survives the table's redraws: live data redraw the table every few
// seconds, and the same input then moves into the redrawn cell with its text, caret and
// focus. Enter keeps what was typed, Escape leaves without keeping, and leaving the box
// keeps it too. Cells carry their key in data-edit.
import { el } from '../core/dom.js';

export function cellEditor() {
  let open = null;
  let moving = false;

  function close() {
    const current = open;
    open = null;
    current?.input.remove();
    current?.onClose?.();
  }

  // onCommit(text) → true when taken (the editor closes), false to keep it open.
  function start({ key, cell, value = '', placeholder = '', onCommit, onClose = null, width = null }) {
    if (open?.key === key) return;
    if (open) close();
    const input = el('input', { class: 'cell-edit', attrs: { type: 'text', placeholder, 'aria-label': placeholder }, value });
    if (width) input.style.width = width;
    const commit = () => {
      if (!open || open.input !== input) return;
      if (onCommit(input.value)) close();
    };
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        commit();
      } else if (event.key === 'Escape') {
        // The overlays' Escape is not for this box.
        event.preventDefault();
        event.stopPropagation();
        close();
      }
    });
    input.addEventListener('blur', () => {
      if (moving || !open || open.input !== input) return;
      if (!onCommit(input.value)) input.value = value;
      close();
    });
    input.addEventListener('click', (event) => event.stopPropagation());
    open = { key, input, onClose };
    cell.append(input);
    input.focus();
    input.select();
  }

  // Redraws `root` with draw(), then puts an open editor back into the cell of its key
  // (closing it when that cell is gone).
  function redraw(root, draw) {
    if (!open) {
      draw();
      return;
    }
    const { input } = open;
    const focused = document.activeElement === input;
    const [from, to] = [input.selectionStart, input.selectionEnd];
    moving = true;
    try {
      draw();
      const cell = root.querySelector(`[data-edit="${CSS.escape(open.key)}"]`);
      if (!cell) {
        close();
        return;
      }
      cell.append(input);
      if (focused) {
        input.focus();
        input.setSelectionRange(from, to);
      }
    } finally {
      moving = false;
    }
  }

  return Object.freeze({ start, redraw, close, openKey: () => open?.key ?? null });
}
