// The role profiles of the ⋯ menu: the four presets and the user's own, each applying in
// one step what the settings registry marks as held by a profile (tower columns, tab
// order, both workspaces' widgets, the active workspace) and the open floating panels.
// Never the theme, the language, a key or the filters: those are not profile settings.
// Profiles and the presets' saved versions are one preference, kept by Reset UI.
import { byId, el, fill } from '../core/dom.js';
import { onLanguage, t } from '../core/i18n.js';
import { closeOverlay } from '../core/overlay.js';
import { callHandler, hasHandler } from '../core/registry.js';
import { applyProfileValues, defineSetting, profileValues } from '../core/settings.js';
import { showToast } from '../core/toast.js';
import { PRESETS, presetCourseBoxes, presetDashBoxes, readArrangement } from '../logic/dashboard.js';
import { TOWER_COLUMNS, standardLayout } from '../logic/tower_columns.js';
import { boardSize } from './index.js';
import { PANEL_ELEMENTS, PANEL_HANDLERS } from './widgets.js';
import './texts.js';

const PROFILE_ID = /^[A-Za-z0-9_-]{1,40}$/;
const MAX_PROFILES = 40;
const isPlain = (value) => Boolean(value) && typeof value === 'object' && !Array.isArray(value);

function readValues(values) {
  if (!isPlain(values)) return null;
  const kept = {};
  for (const [key, value] of Object.entries(values)) {
    if (key === '__proto__' || key === 'constructor' || key === 'prototype') continue;
    kept[key] = value;
  }
  return kept;
}

function readProfiles(value) {
  if (!isPlain(value)) return undefined;
  const custom = (Array.isArray(value.custom) ? value.custom : []).filter((profile) => isPlain(profile) && PROFILE_ID.test(profile.id ?? '') && typeof profile.name === 'string' && readValues(profile.values))
    .slice(0, MAX_PROFILES).map((profile) => ({ id: profile.id, name: profile.name.slice(0, 60), values: readValues(profile.values) }));
  const saved = {};
  for (const preset of PRESETS) {
    const values = isPlain(value.saved) ? readValues(value.saved[preset.id]) : null;
    if (values) saved[preset.id] = values;
  }
  const known = new Set([...PRESETS.map((preset) => preset.id), ...custom.map((profile) => profile.id)]);
  return { custom, saved, last: known.has(value.last) ? value.last : null };
}

export const profiles = defineSetting('roleProfiles', { default: { custom: [], saved: {}, last: null }, validate: readProfiles, kind: 'preference' });

// ---- what a profile holds ------------------------------------------------------------------

function openPanels() {
  return Object.entries(PANEL_ELEMENTS).filter(([, id]) => byId(id)?.classList.contains('open')).map(([name]) => name);
}

export function currentValues() {
  return { ...profileValues(), panels: openPanels() };
}

function presetColumns(preset) {
  const layout = standardLayout();
  const { add = [], only = null, all = false } = preset.columns;
  return layout.map((column) => ({ ...column, visible: all ? true : only ? only.includes(column.id) : column.visible || add.includes(column.id) }));
}

// A preset's layout for the screen it is applied on.
export function presetValues(preset) {
  const dashBoxes = presetDashBoxes(preset.dash.length, boardSize('dash'));
  const courseBoxes = presetCourseBoxes(preset.course.length, boardSize('course'));
  const widget = (kind, i, workspace, box) => ({ id: `${preset.id}-${workspace}-${i}`, kind, option: kind === 'mini' ? '15' : null, page: workspace === 'dash' ? 'p1' : null, box, maximised: false });
  return {
    towerColumns: presetColumns(preset),
    viewOrder: preset.tabs,
    workspace: preset.space,
    dashLayout: readArrangement({
      pages: [{ id: 'p1', name: t('dw_page_new', { n: 1 }) }], activePage: 'p1',
      widgets: { dash: preset.dash.map((kind, i) => widget(kind, i, 'dash', dashBoxes[i])), course: preset.course.map((kind, i) => widget(kind, i, 'course', courseBoxes[i])) },
    }),
    panels: [...new Set(['pace', preset.panel])],
  };
}

function valuesOf(id) {
  const stored = profiles.get();
  const preset = PRESETS.find((item) => item.id === id);
  if (preset) return stored.saved[id] ?? presetValues(preset);
  return stored.custom.find((profile) => profile.id === id)?.values ?? null;
}

export function applyProfile(id) {
  const values = valuesOf(id);
  if (!values) return false;
  applyProfileValues(values);
  if (typeof values.workspace === 'string' && hasHandler('switchSpace')) callHandler('switchSpace', [values.workspace]);
  const wanted = new Set(Array.isArray(values.panels) ? values.panels : []);
  for (const [name, handler] of Object.entries(PANEL_HANDLERS)) {
    const open = byId(PANEL_ELEMENTS[name])?.classList.contains('open') ?? false;
    if (open !== wanted.has(name) && hasHandler(handler)) callHandler(handler);
  }
  profiles.set({ ...profiles.get(), last: id });
  return true;
}

function saveActive() {
  const stored = profiles.get();
  const id = stored.last;
  if (!id) return;
  if (PRESETS.some((preset) => preset.id === id)) profiles.set({ ...stored, saved: { ...stored.saved, [id]: currentValues() } });
  else profiles.set({ ...stored, custom: stored.custom.map((profile) => (profile.id === id ? { ...profile, values: currentValues() } : profile)) });
  showToast({ title: t('pf_saved'), kind: 'success' });
}

function saveNew(name) {
  const stored = profiles.get();
  if (stored.custom.length >= MAX_PROFILES) return false;
  const id = `c${Date.now().toString(36)}`;
  profiles.set({ ...stored, custom: [...stored.custom, { id, name: name.slice(0, 60), values: currentValues() }], last: id });
  showToast({ title: t('pf_saved'), message: name, kind: 'success' });
  return true;
}

// ---- the menu's section --------------------------------------------------------------------

let naming = false;

function render() {
  const section = byId('profilesSection');
  if (!section) return;
  const stored = profiles.get();
  const row = (id, name, extra) => {
    const apply = el('button', { class: 'mm-item', text: `${stored.last === id ? '✓ ' : ''}${name}`, attrs: { type: 'button' }, data: { profile: id } });
    apply.addEventListener('click', () => {
      closeOverlay(byId('moreMenu'));
      if (applyProfile(id)) showToast({ title: t('pf_applied'), message: name, kind: 'success' });
    });
    return el('div', { class: 'pf-row' }, apply, extra);
  };
  const tool = (text, title, action, data) => {
    const node = el('button', { class: 'st-mini', text, attrs: { type: 'button', title, 'data-pf': data } });
    node.addEventListener('click', (event) => {
      event.stopPropagation();
      action();
    });
    return node;
  };
  const presets = PRESETS.map((preset) => row(preset.id, `${preset.name}${stored.saved[preset.id] ? ' •' : ''}`,
    stored.saved[preset.id] ? tool('↺', t('pf_reset'), () => {
      const { [preset.id]: dropped, ...saved } = profiles.get().saved;
      profiles.set({ ...profiles.get(), saved });
    }, 'reset') : null));
  const custom = stored.custom.map((profile) => row(profile.id, profile.name, tool('✕', t('pf_delete'), () => {
    const now = profiles.get();
    profiles.set({ ...now, custom: now.custom.filter((item) => item.id !== profile.id), last: now.last === profile.id ? null : now.last });
  }, 'delete')));
  const saveNewButton = el('button', { class: 'mm-item', text: t('pf_save_new'), attrs: { type: 'button', 'data-pf': 'save-new' } });
  saveNewButton.addEventListener('click', (event) => {
    event.stopPropagation();
    naming = true;
    render();
    section.querySelector('input')?.focus();
  });
  let form = null;
  if (naming) {
    const input = el('input', { class: 'modal-field', attrs: { type: 'text', maxlength: '60', placeholder: t('pf_name'), 'aria-label': t('pf_name'), 'data-pf': 'name' } });
    const ok = el('button', { class: 'st-mini', text: t('pf_ok'), attrs: { type: 'button', 'data-pf': 'name-ok' } });
    const done = () => {
      const name = input.value.trim();
      if (!name) {
        input.placeholder = t('pf_name_needed');
        input.focus();
        return;
      }
      naming = false;
      saveNew(name);
    };
    ok.addEventListener('click', (event) => {
      event.stopPropagation();
      done();
    });
    input.addEventListener('keydown', (event) => {
      event.stopPropagation();
      if (event.key === 'Enter') done();
      if (event.key === 'Escape') {
        naming = false;
        render();
      }
    });
    input.addEventListener('click', (event) => event.stopPropagation());
    form = el('div', { class: 'pf-form' }, input, ok);
  }
  const saveButton = stored.last ? el('button', { class: 'mm-item', text: t('pf_save'), attrs: { type: 'button', 'data-pf': 'save' } }) : null;
  saveButton?.addEventListener('click', (event) => {
    event.stopPropagation();
    saveActive();
  });
  fill(section, el('div', { class: 'mm-head', text: t('pf_title') }), presets, custom, saveNewButton, form, saveButton);
}

// The column list a preset names must be the tower's: a renamed column would show nothing.
for (const preset of PRESETS) {
  for (const id of [...(preset.columns.add ?? []), ...(preset.columns.only ?? [])]) {
    if (!TOWER_COLUMNS.some((column) => column.id === id)) throw new TypeError(`Colonne inconnue dans le profil ${preset.id} : ${id}`);
  }
}

profiles.subscribe(render);
onLanguage(render);
render();
