// Reading a binding attribute's value: the handler's name, optionally followed by
// a colon and a JSON array of arguments ("switchSpace" or 'switchSpace:["course"]').
// Pure, so the rules are tested without a page.

const NAME = /^[A-Za-z_$][\w$]*$/;

// Gives {name, args} or {error} (a French text); never throws.
export function parseBinding(value) {
  const text = String(value ?? '');
  const colon = text.indexOf(':');
  const name = (colon < 0 ? text : text.slice(0, colon)).trim();
  if (!NAME.test(name)) return { error: `Nom d'action invalide : « ${text} »` };
  if (colon < 0) return { name, args: [] };
  const rest = text.slice(colon + 1).trim();
  if (rest === '') return { name, args: [] };
  let args;
  try {
    args = JSON.parse(rest);
  } catch {
    return { name, error: `Arguments illisibles pour ${name} : « ${rest} »` };
  }
  if (!Array.isArray(args)) return { name, error: `Arguments de ${name} : une liste JSON est attendue, pas « ${rest} »` };
  return { name, args };
}

// Replaces the two placeholders by what they stand for when the event fires.
export function resolvePlaceholders(args, element) {
  return args.map((arg) => {
    if (arg === '$el') return element;
    if (arg === '$elval') return element?.value;
    return arg;
  });
}
