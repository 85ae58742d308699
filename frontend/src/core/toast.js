// Short notices in the stack at the top right (#toastStack): an icon, a bold title,
// the message, a close button and a countdown bar; each leaves by itself. A toast
// made while the terms gate is up waits for it to lift, since the gate covers it.
// Texts go through the secret redaction like every problem entry.
import { el } from './dom.js';
import { whenGateLifted } from './gate.js';
import { redact } from './problems.js';

const LIFE_MS = 8000;
const LEAVE_MS = 300;
// Kinds of this module; the alert kinds (pit, rival, pace, pos, best, flag, conn)
// carry their own colours in the stylesheet.
const OWN_KINDS = {
  info: { icon: 'ℹ', colour: null },
  success: { icon: '✓', colour: 'var(--go)' },
  error: { icon: '⚠', colour: 'var(--danger)' },
};

function leave(toast) {
  if (toast.classList.contains('toast-out')) return;
  toast.classList.add('toast-out');
  setTimeout(() => toast.remove(), LEAVE_MS);
}

function place({ title, message, kind, icon, lifeMs }) {
  const stack = document.getElementById('toastStack');
  if (!stack) return;
  const own = OWN_KINDS[kind];
  const style = { '--toast-life': `${lifeMs}ms` };
  if (own?.colour) style['--toast-c'] = own.colour;
  const close = el('button', { class: 'toast-close', text: '×', attrs: { type: 'button', 'aria-label': 'Fermer' } });
  const toast = el('div', { class: ['toast', `toast-${kind}`], attrs: { role: 'status' }, style },
    el('div', { class: 'toast-head' }, el('span', { class: 'toast-ico', text: icon ?? own?.icon ?? 'ℹ' }),
      el('span', { class: 'toast-title', text: redact(title) }), close),
    message ? el('div', { class: 'toast-msg', text: redact(message) }) : null,
    el('div', { class: 'toast-bar' }));
  close.addEventListener('click', () => toast.remove());
  stack.append(toast);
  setTimeout(() => leave(toast), lifeMs);
}

// kind: "info" (default), "success", "error", or one of the alert kinds.
export function showToast({ title, message = '', kind = 'info', icon = null, lifeMs = LIFE_MS }) {
  if (!globalThis.document) return;
  whenGateLifted(() => place({ title: String(title), message: String(message ?? ''), kind, icon, lifeMs }));
}
