// The one registry of the page's handlers. Each feature registers the handlers it
// owns by name; the dispatcher, the command palette and the native side call them
// by name through here. Only registered names can ever be called, so markup that
// names a global such as "open" or "fetch" calls nothing.
import { parseBinding } from '../logic/binding.js';
import { describeError, reportProblem } from './problems.js';

const NAME = /^[A-Za-z_$][\w$]*$/;
const handlers = new Map();

export function registerHandler(name, handler) {
  if (!NAME.test(name) || typeof handler !== 'function') {
    reportProblem('action', `Enregistrement refusé : « ${name} » n'est pas un nom de fonction valide`, { loud: true });
    return;
  }
  if (handlers.has(name)) {
    // Two features claiming one name is a fault of the program: the first keeps it.
    reportProblem('action', `Action ${name} déjà enregistrée`, { loud: true });
    return;
  }
  handlers.set(name, handler);
}

// Registers every function of an object under its key.
export function registerHandlers(table) {
  for (const [name, handler] of Object.entries(table)) registerHandler(name, handler);
}

export function hasHandler(name) {
  return handlers.has(name);
}

// True when an element's click binding (data-act, else data-actcap) names a registered
// handler, or when it has none (the script binds it by id): a control that would call
// nothing is one the page should not offer.
export function isServed(element) {
  for (const attribute of ['data-act', 'data-actcap']) {
    const value = element.getAttribute(attribute);
    if (value === null) continue;
    const parsed = parseBinding(value);
    return !parsed.error && handlers.has(parsed.name);
  }
  return true;
}

// Calls a handler with its arguments, then one context object {event, element};
// an unknown name or a failing handler is reported, never thrown. Gives the
// handler's result (a promise's failure is reported when it comes).
export function callHandler(name, args = [], context = { event: null, element: null }) {
  const handler = handlers.get(name);
  if (!handler) {
    reportProblem('action', `Action inconnue : ${name}`);
    return undefined;
  }
  try {
    const result = handler(...args, context);
    if (result && typeof result.then === 'function') {
      result.then(undefined, (error) => reportProblem('action', `Échec de ${name} : ${describeError(error)}`, { loud: true }));
    }
    return result;
  } catch (error) {
    reportProblem('action', `Échec de ${name} : ${describeError(error)}`, { loud: true });
    return undefined;
  }
}

// Makes a registered name callable from outside the page's script (the native
// F1 key runs "_helpKey()"). The global looks the handler up at each call, so
// the feature that owns it may register it later.
export function exposeGlobal(name, target = globalThis) {
  Object.defineProperty(target, name, {
    value: (...args) => callHandler(name, args),
    configurable: true,
    enumerable: false,
    writable: false,
  });
}
