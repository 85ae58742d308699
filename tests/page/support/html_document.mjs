// A small reader of well-formed HTML for node tests, with the few methods of a parsed
// document the page's readers use (getElementById, getElementsByTagName,
// getElementsByClassName, children, tagName, textContent). The browser tests run the
// same readers on Chromium's own DOMParser.
const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
const RAW = new Set(['script', 'style']);
const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };

const decode = (text) => text.replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (whole, name) => {
  if (name[0] === '#') return String.fromCodePoint(name[1].toLowerCase() === 'x' ? parseInt(name.slice(2), 16) : Number(name.slice(1)));
  return ENTITIES[name.toLowerCase()] ?? whole;
});

class Node {
  constructor(tagName, attributes = {}) {
    this.tagName = tagName.toUpperCase();
    this.attributes = attributes;
    this.children = [];
    this.nodes = [];
  }

  get textContent() {
    return this.nodes.map((node) => (typeof node === 'string' ? node : node.textContent)).join('');
  }

  *walk() {
    for (const child of this.children) {
      yield child;
      yield* child.walk();
    }
  }

  getElementsByTagName(name) {
    return [...this.walk()].filter((node) => node.tagName === name.toUpperCase());
  }

  getElementsByClassName(name) {
    return [...this.walk()].filter((node) => (node.attributes.class ?? '').split(/\s+/).includes(name));
  }

  getElementById(id) {
    return [...this.walk()].find((node) => node.attributes.id === id) ?? null;
  }
}

export function parseHtml(html) {
  const root = new Node('#document');
  const stack = [root];
  const top = () => stack[stack.length - 1];
  const pattern = /<!--[\s\S]*?-->|<!doctype[^>]*>|<\/([a-z0-9]+)\s*>|<([a-z0-9]+)((?:\s+[^\s=>/]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?)*)\s*\/?>|([^<]+|<)/gi;
  let match;
  while ((match = pattern.exec(html))) {
    const [whole, closing, opening, attributeText, text] = match;
    if (text !== undefined) {
      top().nodes.push(decode(text));
    } else if (closing) {
      const name = closing.toUpperCase();
      const at = stack.map((node) => node.tagName).lastIndexOf(name);
      if (at > 0) stack.length = at;
    } else if (opening) {
      const attributes = {};
      for (const [, name, , a, b, c] of (attributeText ?? '').matchAll(/([^\s=>/]+)(\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g)) {
        attributes[name.toLowerCase()] = decode(a ?? b ?? c ?? '');
      }
      const node = new Node(opening, attributes);
      top().children.push(node);
      top().nodes.push(node);
      const name = opening.toLowerCase();
      if (RAW.has(name)) {
        const end = html.toLowerCase().indexOf(`</${name}`, pattern.lastIndex);
        const stop = end < 0 ? html.length : end;
        node.nodes.push(html.slice(pattern.lastIndex, stop));
        pattern.lastIndex = stop;
      } else if (!VOID.has(name) && !whole.endsWith('/>')) {
        stack.push(node);
      }
    }
  }
  return root;
}

// In place of DOMParser for the page's parsePage.
export class NodeParser {
  parseFromString(html) {
    return parseHtml(html);
  }
}
