// Short notices in the stack at the top right (#toastStack): an icon, a bold title,
// the message, a close button and a countdown bar; each leaves by itself. A toast
// made while the terms gate is up waits for it to lift, since the gate covers it.
// Texts go through the secret redaction like every problem entry.
//
// The stack holds at most MAX_TOASTS: a new toast beyond it sends the oldest away at
// once, so a burst (alerts of a fast replay, a reconnecting feed) never covers the
// window. A detached panel window (body class widget-mode) shows no toast at all: the
// main window tells the user.
import { el, setText } from './dom.js';
import { whenGateLifted } from './gate.js';
import { redact } from './problems.js';

const LIFE_MS = 8000;
const LEAVE_MS = 300;
export const MAX_TOASTS = 5;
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

// Restarts the countdown bar (a toast brought up to date stays its whole life again).
function restartCountdown(toast) {
  const bar = toast.querySelector('.toast-bar');
  if (!bar) return;
  const fresh = bar.cloneNode(false);
  bar.replaceWith(fresh);
}

function place({ title, message, kind, icon, lifeMs }) {
  const stack = document.getElementById('toastStack');
  if (!stack) return null;
  while (stack.childElementCount >= MAX_TOASTS) stack.firstElementChild.remove();
  const own = OWN_KINDS[kind];
  const style = { '--toast-life': `${lifeMs}ms` };
  if (own?.colour) style['--toast-c'] = own.colour;
  const close = el('button', { class: 'toast-close', text: '×', attrs: { type: 'button', 'aria-label': 'Fermer' } });
  const titleNode = el('span', { class: 'toast-title', text: redact(title) });
  const messageNode = el('div', { class: 'toast-msg', text: redact(message), hidden: !message });
  const toast = el('div', { class: ['toast', `toast-${kind}`], attrs: { role: 'status' }, style },
    el('div', { class: 'toast-head' }, el('span', { class: 'toast-ico', text: icon ?? own?.icon ?? 'ℹ' }), titleNode, close),
    messageNode,
    el('div', { class: 'toast-bar' }));
  close.addEventListener('click', () => toast.remove());
  stack.append(toast);
  let timer = setTimeout(() => leave(toast), lifeMs);
  return {
    toast,
    // Brings the toast up to date in place and gives it its whole life again; false
    // when it has left (or is leaving) already.
    update({ title: nextTitle, message: nextMessage }) {
      if (!toast.isConnected || toast.classList.contains('toast-out')) return false;
      if (nextTitle !== undefined) setText(titleNode, redact(String(nextTitle)));
      if (nextMessage !== undefined) {
        setText(messageNode, redact(String(nextMessage)));
        messageNode.hidden = !nextMessage;
      }
      clearTimeout(timer);
      timer = setTimeout(() => leave(toast), lifeMs);
      restartCountdown(toast);
      return true;
    },
  };
}

// kind: "info" (default), "success", "error", or one of the alert kinds. Gives a handle
// whose update({title, message}) changes the toast in place while it shows (false once
// it has gone, or before the gate let it show).
export function showToast({ title, message = '', kind = 'info', icon = null, lifeMs = LIFE_MS }) {
  const handle = { placed: null, update: (change) => handle.placed?.update(change) ?? false };
  if (!globalThis.document) return handle;
  whenGateLifted(() => {
    if (document.body?.classList.contains('widget-mode')) return;
    handle.placed = place({ title: String(title), message: String(message ?? ''), kind, icon, lifeMs });
  });
  return handle;
}
