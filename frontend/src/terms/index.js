// The terms gate: until the current agreement is accepted the page is inert under it.
// The gate is hidden in the markup and shown from here; whatever goes wrong on the way
// (an unreadable record, a step that throws) shows it: it never fails open. While it is
// up, every other region of the body is inert (no click, no focus), keys never reach the
// page's own handlers (Escape included), focus stays inside it, and what would come
// above it (toasts, the tutorial) waits for it to lift (core/gate.js). Only the main
// window shows it: secondary windows open from a main window past it.
import { plugin } from '../core/bridge.js';
import { byId, onReady } from '../core/dom.js';
import { currentLanguage, onLanguage, t } from '../core/i18n.js';
import { describeError, reportProblem } from '../core/problems.js';
import { registerHandlers } from '../core/registry.js';
import { isMainWindow } from '../core/window_kind.js';
import { openLegalLink } from './about.js';
import { legalBody } from './legal_document.js';
import { acceptanceRecord, termsDue, termsRecord } from './record.js';
import './texts.js';
import { termsPage } from './version.js';

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), [tabindex]:not([tabindex="-1"])';

let up = false;
const madeInert = new Set();
let bodyWatch = null;
const fetchText = (address) => fetch(address).then((response) => {
  if (!response.ok) throw new Error(`${response.status}`);
  return response.text();
});

function gate() {
  return byId('eulaGate');
}

function makeInert(node) {
  if (node === gate() || node.inert || node.localName === 'script') return;
  node.inert = true;
  madeInert.add(node);
}

async function fillDocument() {
  const doc = byId('eulaDoc');
  const box = byId('eulaChk');
  if (!doc) return;
  doc.textContent = t('eula_loading');
  if (box) box.disabled = true;
  try {
    const html = await fetchText(termsPage(currentLanguage()));
    doc.replaceChildren(legalBody(html));
    if (box) box.disabled = false;
    if (up && document.activeElement === byId('eulaDeclineBtn')) box?.focus();
  } catch (error) {
    // An agreement nobody could read is not accepted: the box stays off, decline works.
    reportProblem('terms', `Contrat illisible : ${describeError(error)}`, { loud: true });
    doc.textContent = t('eula_unreadable', { error: describeError(error) });
  }
}

function sync() {
  const box = byId('eulaChk');
  const accept = byId('eulaAcceptBtn');
  if (accept) accept.disabled = !(up && box?.checked && !box.disabled);
}

function focusInside() {
  const target = byId('eulaChk')?.disabled ? byId('eulaDeclineBtn') : byId('eulaChk');
  target?.focus();
}

// Keys go to the gate's own controls (Tab, Space, Enter act by default) and to no handler.
function guardKey(event) {
  if (!up) return;
  if (event.key === 'Escape') event.preventDefault();
  if (event.type === 'keydown' && event.key === 'Tab') {
    const stops = [...gate().querySelectorAll(FOCUSABLE)];
    const at = stops.indexOf(document.activeElement);
    const next = event.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : (at === stops.length - 1 || at < 0 ? 0 : at + 1);
    event.preventDefault();
    stops[next]?.focus();
  }
  event.stopImmediatePropagation();
}

function guardFocus(event) {
  if (up && !gate()?.contains(event.target)) focusInside();
}

for (const type of ['keydown', 'keyup', 'keypress']) window.addEventListener(type, guardKey, true);
window.addEventListener('focusin', guardFocus, true);

// Each step may fail; the layer shows whatever the others do.
function showGate() {
  up = true;
  const layer = gate();
  const steps = [
    () => { layer.style.display = ''; },
    () => {
      for (const child of document.body.children) makeInert(child);
      bodyWatch = new MutationObserver((changes) => changes.forEach((change) => change.addedNodes.forEach((node) => {
        if (node.nodeType === 1) makeInert(node);
      })));
      bodyWatch.observe(document.body, { childList: true });
    },
    () => {
      byId('eulaChk').checked = false;
      sync();
    },
    () => { fillDocument(); },
    focusInside,
  ];
  for (const step of steps) {
    try {
      step();
    } catch (error) {
      reportProblem('terms', `Écran du contrat : ${describeError(error)}`, { loud: true });
    }
  }
  // Whatever failed above, the layer is up and covers the page.
  if (layer && layer.style.display === 'none') layer.style.display = 'flex';
}

function hideGate() {
  up = false;
  bodyWatch?.disconnect();
  bodyWatch = null;
  for (const node of madeInert) node.inert = false;
  madeInert.clear();
  gate().style.display = 'none';
  sync();
}

function due() {
  try {
    return termsDue(termsRecord.get());
  } catch (error) {
    reportProblem('terms', `Acceptation du contrat illisible : ${describeError(error)}`);
    return true;
  }
}

function acceptEula() {
  const box = byId('eulaChk');
  if (!up || !box?.checked || box.disabled) return;
  termsRecord.set(acceptanceRecord());
  hideGate();
}

// Quits without writing anything: the gate comes back at the next start.
async function declineEula() {
  try {
    await plugin('process', 'exit', { code: 0 });
  } catch (error) {
    const sub = byId('eulaSub');
    if (sub) sub.textContent = t('eula_exit_failed', { error: describeError(error) });
    throw error;
  }
}

registerHandlers({ _eulaSync: sync, acceptEula, declineEula });

if (isMainWindow()) {
  onReady(() => {
    if (due()) showGate();
  });
  onLanguage(() => {
    if (up) fillDocument();
  });
  // Links of the agreement open beside the page, never in it.
  onReady(() => byId('eulaDoc')?.addEventListener('click', (event) => {
    const link = event.target.closest?.('a[href]');
    if (!link) return;
    event.preventDefault();
    openLegalLink(link.getAttribute('href'), termsPage(currentLanguage()));
  }));
}

export const termsGate = Object.freeze({
  isUp: () => up,
  // The page tests' stand-in for a user who accepted long ago: lifts without recording.
  liftForTests: () => { if (up) hideGate(); },
});
