// The one way the script builds elements. Text goes in as text (textContent),
// attributes through setAttribute, never as markup: team and rider names, feed
// texts and file contents can hold anything, "<img onerror=…>" included.
import { reportProblem } from './problems.js';

const SVG_NS = 'http://www.w3.org/2000/svg';
const FORBIDDEN_TAGS = new Set(['script', 'object', 'embed', 'base']);
const ATTRIBUTE_NAME = /^[a-zA-Z_:][-a-zA-Z0-9_:.]*$/;
const URL_ATTRIBUTES = new Set(['href', 'src', 'action', 'formaction', 'xlink:href', 'poster', 'srcset']);
const SAFE_SCHEME = /^(https?:|mailto:|tel:|blob:|data:image\/(png|jpeg|gif|webp|svg\+xml)[;,])/i;
const PROPERTIES = ['value', 'checked', 'disabled', 'selected', 'hidden'];

// A relative address, or one of the schemes the page may point to.
export function isSafeUrl(value) {
  // Browsers drop tabs and line breaks inside an address and leading controls
  // before it, so "java\tscript:" must be judged as "javascript:".
  const text = String(value).replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+/, '');
  const scheme = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(text);
  return !scheme || SAFE_SCHEME.test(text);
}

// Sets one attribute, refusing event-handler attributes and unsafe addresses.
export function setAttr(node, name, value) {
  if (!ATTRIBUTE_NAME.test(name) || /^on/i.test(name)) {
    reportProblem('page', `Attribut refusé : ${name}`, { loud: true });
    return false;
  }
  if (value === null || value === undefined || value === false) {
    node.removeAttribute(name);
    return true;
  }
  const text = value === true ? '' : String(value);
  if (URL_ATTRIBUTES.has(name.toLowerCase()) && !isSafeUrl(text)) {
    reportProblem('page', `Adresse refusée pour ${name}`);
    return false;
  }
  node.setAttribute(name, text);
  return true;
}

export function setText(node, text) {
  node.textContent = text === null || text === undefined ? '' : String(text);
}

function append(node, child) {
  if (child === null || child === undefined || child === false) return;
  if (Array.isArray(child)) {
    for (const item of child) append(node, item);
  } else if (child instanceof Node) {
    node.appendChild(child);
  } else {
    node.appendChild(document.createTextNode(String(child)));
  }
}

function build(node, props, children) {
  const { class: className, text, attrs, data, style, ...rest } = props ?? {};
  if (className) {
    const names = Array.isArray(className) ? className.filter(Boolean) : String(className).split(/\s+/).filter(Boolean);
    node.classList.add(...names);
  }
  for (const [name, value] of Object.entries(attrs ?? {})) setAttr(node, name, value);
  for (const [name, value] of Object.entries(data ?? {})) setAttr(node, `data-${name}`, value);
  for (const [name, value] of Object.entries(style ?? {})) node.style.setProperty(name, String(value));
  for (const [name, value] of Object.entries(rest)) {
    if (PROPERTIES.includes(name)) node[name] = value;
    else reportProblem('page', `Propriété inconnue pour ${node.tagName} : ${name}`, { loud: true });
  }
  if (text !== undefined) setText(node, text);
  append(node, children);
  return node;
}

// el('td', {class: 'num', data: {col: 'col-team'}, text: bike.team})
// el('div', {class: 'row'}, el('b', {text: name}), ' · ', other)
// props: class, text, attrs, data, style (property names as in CSS, custom
// properties included), and the
// properties value, checked, disabled, selected, hidden. Strings among the
// children become text nodes.
export function el(tag, props = {}, ...children) {
  if (FORBIDDEN_TAGS.has(String(tag).toLowerCase())) {
    reportProblem('page', `Élément refusé : ${tag}`, { loud: true });
    return document.createElement('span');
  }
  return build(document.createElement(tag), props, children);
}

export function svgEl(tag, props = {}, ...children) {
  if (FORBIDDEN_TAGS.has(String(tag).toLowerCase())) {
    reportProblem('page', `Élément refusé : ${tag}`, { loud: true });
    return document.createElementNS(SVG_NS, 'g');
  }
  return build(document.createElementNS(SVG_NS, tag), props, children);
}

// Replaces an element's children with new ones.
export function fill(node, ...children) {
  node.replaceChildren();
  append(node, children);
  return node;
}

export function byId(id) {
  return document.getElementById(id);
}

// Runs once the whole document is parsed: the script runs before the last few
// elements of the body (the column tooltip, the tutorial and the terms gate).
export function onReady(callback) {
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', callback, { once: true });
  else callback();
}
