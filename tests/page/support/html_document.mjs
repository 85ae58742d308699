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

// One pass over the text: a tag ends at the first ">" outside quotes.
function tagEnd(html, from) {
  let quote = null;
  for (let i = from; i < html.length; i += 1) {
    const c = html[i];
    if (quote) {
      if (c === quote) quote = null;
    } else if (c === '"' || c === "'") quote = c;
    else if (c === '>') return i;
  }
  return html.length;
}

function readAttributes(text) {
  const attributes = {};
  for (const [, name, a, b, c] of text.matchAll(/([^\s=/"']+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"']+)))?/g)) {
    attributes[name.toLowerCase()] = decode(a ?? b ?? c ?? '');
  }
  return attributes;
}

export function parseHtml(html) {
  const root = new Node('#document');
  const stack = [root];
  const top = () => stack[stack.length - 1];
  let at = 0;
  while (at < html.length) {
    const open = html.indexOf('<', at);
    const textEnd = open < 0 ? html.length : open;
    if (textEnd > at) top().nodes.push(decode(html.slice(at, textEnd)));
    if (open < 0) break;
    if (html.startsWith('<!--', open)) {
      const close = html.indexOf('-->', open + 4);
      at = close < 0 ? html.length : close + 3;
      continue;
    }
    const name = /^<\/?([a-z][a-z0-9]*)/i.exec(html.slice(open, open + 40));
    if (!name && html[open + 1] !== '!') {
      top().nodes.push('<');
      at = open + 1;
      continue;
    }
    const end = tagEnd(html, open + 1);
    at = end + 1;
    if (!name) continue;
    const tag = name[1].toLowerCase();
    if (html[open + 1] === '/') {
      const upper = tag.toUpperCase();
      const index = stack.map((node) => node.tagName).lastIndexOf(upper);
      if (index > 0) stack.length = index;
      continue;
    }
    const inside = html.slice(open + 1 + tag.length, end);
    const node = new Node(tag, readAttributes(inside));
    top().children.push(node);
    top().nodes.push(node);
    if (RAW.has(tag)) {
      const close = html.toLowerCase().indexOf(`</${tag}`, at);
      const stop = close < 0 ? html.length : close;
      node.nodes.push(html.slice(at, stop));
      at = stop;
    } else if (!VOID.has(tag) && !inside.trimEnd().endsWith('/')) {
      stack.push(node);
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
