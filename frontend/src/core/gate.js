// The terms gate (#eulaGate) covers the whole page until the user accepts the
// agreement, toasts included; what the user must see waits for it to lift. The gate
// is watched rather than told: whoever shows or hides it, it is up while displayed.
import { onReady } from './dom.js';

const waiting = [];
let observer = null;

function gateElement() {
  return document.getElementById('eulaGate');
}

export function gateIsUp() {
  const gate = globalThis.document ? gateElement() : null;
  return Boolean(gate) && getComputedStyle(gate).display !== 'none';
}

function release() {
  if (gateIsUp()) return;
  observer?.disconnect();
  observer = null;
  for (const callback of waiting.splice(0)) callback();
}

// Runs callback once the document is parsed and the gate is down (at once if it is).
export function whenGateLifted(callback) {
  if (!globalThis.document) return;
  onReady(() => {
    if (!gateIsUp()) {
      callback();
      return;
    }
    waiting.push(callback);
    if (observer) return;
    observer = new MutationObserver(release);
    observer.observe(document.documentElement, {
      subtree: true, childList: true, attributes: true, attributeFilter: ['style', 'class', 'hidden'],
    });
  });
}
