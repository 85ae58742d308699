// What the three multi-session workspaces share: the loaded stack they read, adding files
// to it from inside a workspace (the session shown stays as it was), emptying it, and
// the small controls their tool bars are made of. Names from other teams' files reach
// the page as text only (the element builder).
import { byId, el } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { reportProblem } from '../core/problems.js';
import { showToast } from '../core/toast.js';
import { addLoaded, clearLoaded, loadedSessions, pickSessions } from '../files/sources.js';
import './texts.js';

export { loadedSessions };

// "➕ Ajouter des courses": files join the stack; copies of files it holds are left out.
export async function addRaces() {
  const picked = await pickSessions({ multiple: true });
  if (picked.cancelled) return;
  if (picked.error) {
    reportProblem('scouting', `${t('sc_add_failed')} : ${picked.error}`);
    showToast({ title: t('sc_add_failed'), message: picked.error, kind: 'error' });
    return;
  }
  const added = addLoaded(picked.entries);
  const left = picked.entries.length - added.length;
  if (added.length) showToast({ title: t('sc_added', { count: added.length }), kind: 'success' });
  if (left) showToast({ title: t('sc_already', { count: left }), kind: 'info' });
}

export function clearRaces() {
  clearLoaded();
}

export function button(key, onClick, props = {}) {
  const node = el('button', { class: 'ftbtn sc-btn', attrs: { type: 'button' }, text: t(key), ...props });
  node.addEventListener('click', () => {
    Promise.resolve(onClick()).catch((error) => reportProblem('scouting', String(error?.message ?? error), { loud: true }));
  });
  return node;
}

export function labelled(key, control) {
  return el('label', { class: 'sc-field' }, el('span', { class: 'sc-lbl', text: t(key) }), control);
}

// A select of [value, label] choices that calls onChange with the chosen value.
export function select(choices, value, onChange) {
  const node = el('select', { class: 'sc-select' },
    ...choices.map(([option, label]) => el('option', { value: option, text: label, selected: option === value })));
  node.addEventListener('change', () => onChange(node.value));
  return node;
}

export function checkbox(key, checked, onChange) {
  const box = el('input', { attrs: { type: 'checkbox' }, checked });
  box.addEventListener('change', () => onChange(box.checked));
  return el('label', { class: 'sc-check' }, box, el('span', { text: t(key) }));
}

// A table: heads [{text, title?, onClick?, className?}], rows of cells (elements or texts).
export function table(heads, rows, { className = '' } = {}) {
  return el('table', { class: `sc-table ${className}`.trim() },
    el('thead', {}, el('tr', {}, ...heads.map((head) => {
      const cell = el('th', { text: head.text, class: head.className ?? '', attrs: head.title ? { title: head.title } : {} });
      if (head.onClick) {
        cell.classList.add('sc-sortable');
        cell.addEventListener('click', head.onClick);
      }
      return cell;
    }))),
    el('tbody', {}, ...rows));
}

export function wrap(id) {
  return byId(id);
}

// The class choices of a list of codes, "Toutes" first.
export function categoryChoices(categories) {
  return [['', t('sc_all')], ...categories.map((code) => [code, code])];
}
