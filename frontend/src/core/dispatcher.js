// The page's one dispatcher: every interaction of the markup is declared in a data
// attribute, read here at event time, and handed to the handler registry.
//
//   data-act      click, bubbling phase
//   data-actcap   click, capture phase (runs before any bubbling handling of the click)
//   data-change   change
//   data-input    input
//   data-keydown  key down
//
// The nearest element carrying the event's attribute (the target or an ancestor)
// is the binding; farther ancestors are not run. Handlers receive the declared
// arguments ("$el" and "$elval" resolved), then a context {event, element}.
import { parseBinding, resolvePlaceholders } from '../logic/binding.js';
import { reportProblem } from './problems.js';
import { callHandler } from './registry.js';

export const BINDING_KINDS = Object.freeze([
  { attribute: 'data-act', event: 'click', capture: false },
  { attribute: 'data-actcap', event: 'click', capture: true },
  { attribute: 'data-change', event: 'change', capture: false },
  { attribute: 'data-input', event: 'input', capture: false },
  { attribute: 'data-keydown', event: 'keydown', capture: false },
]);

function nearestWith(target, attribute) {
  const start = target instanceof Element ? target : target?.parentElement;
  return start ? start.closest(`[${attribute}]`) : null;
}

export function dispatchBinding(event, attribute) {
  const element = nearestWith(event.target, attribute);
  if (!element) return;
  const value = element.getAttribute(attribute);
  const parsed = parseBinding(value);
  if (parsed.error) {
    reportProblem('action', `${parsed.error} (${attribute})`);
    return;
  }
  callHandler(parsed.name, resolvePlaceholders(parsed.args, element), { event, element });
}

const installed = new WeakSet();

// Installs the listeners once on a document; elements added later are served too.
export function installDispatcher(doc = document) {
  if (installed.has(doc)) return;
  installed.add(doc);
  for (const kind of BINDING_KINDS) {
    doc.addEventListener(kind.event, (event) => dispatchBinding(event, kind.attribute), kind.capture);
  }
}

// The overlays of the replay, open-file and command-palette dialogs carry
// data-act="overlayClose" and name their closing handler in data-close: a click
// on the backdrop itself closes the dialog, a click inside its panel does not.
export function overlayClose(context) {
  const overlay = context?.element;
  if (!overlay || context.event?.target !== overlay) return;
  const closer = overlay.getAttribute('data-close');
  const parsed = parseBinding(closer);
  if (parsed.error) {
    reportProblem('action', `${parsed.error} (data-close)`);
    return;
  }
  callHandler(parsed.name, parsed.args, { event: context.event, element: overlay });
}

// Clicks the element of that id: a visible button opening a hidden file input.
export function clickEl(id) {
  const target = typeof id === 'string' ? document.getElementById(id) : null;
  if (!target) {
    reportProblem('action', `clickEl : aucun élément « ${id} »`);
    return;
  }
  target.click();
}
