// A legal page of the asset table, read for showing inside the application page: only
// the body's children are kept, so the page's own style (in its head) never reaches
// the application's, and nothing that could run or restyle survives. Our own files,
// but read as any document would be: through DOMParser, which runs nothing.
const DROPPED = new Set(['script', 'style', 'link', 'meta', 'base', 'iframe', 'frame', 'object', 'embed', 'form',
  'input', 'button', 'textarea', 'select', 'template', 'svg', 'math']);
const KEPT_ATTRIBUTES = new Set(['href', 'id', 'lang', 'colspan', 'rowspan']);

function clean(node) {
  for (const child of [...node.children]) {
    if (DROPPED.has(child.localName)) {
      child.remove();
      continue;
    }
    for (const attribute of [...child.attributes]) {
      if (!KEPT_ATTRIBUTES.has(attribute.name)) child.removeAttribute(attribute.name);
    }
    if (child.hasAttribute('href') && /^\s*javascript:/i.test(child.getAttribute('href'))) child.removeAttribute('href');
    clean(child);
  }
}

// The body's children of the page `html`, as a fragment of `target` (the document
// they will be shown in).
export function legalBody(html, target = document) {
  const parsed = new DOMParser().parseFromString(String(html), 'text/html');
  clean(parsed.body);
  const fragment = target.createDocumentFragment();
  for (const child of [...parsed.body.childNodes]) fragment.append(target.importNode(child, true));
  return fragment;
}
