// "Mon équipe": the user's own bikes, ticked in a list of the session's bikes. The
// ticks are a draft until "Appliquer"; the search only narrows what is shown, so a
// bike ticked and then filtered out stays ticked.
import { byId, el, fill } from '../core/dom.js';
import { closeOverlay, isOverlayOpen, openOverlay } from '../core/overlay.js';
import { selectionActions } from '../core/page_state.js';
import { raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { t } from '../core/i18n.js';
import './texts.js';
import { myTeam } from './values.js';

let draft = new Set();

function riderNames(bike) {
  const drivers = Array.isArray(bike.drivers) ? bike.drivers : [];
  return drivers.map((driver) => {
    if (typeof driver === 'string') return driver;
    if (!driver || typeof driver !== 'object') return '';
    return String(driver.name ?? [driver.firstName ?? driver.firstname, driver.lastName ?? driver.lastname].filter(Boolean).join(' '));
  }).filter(Boolean);
}

function bikeEntries() {
  return raceState.snapshot().bikes
    .filter((bike) => bike && bike.number !== undefined && bike.number !== null)
    .map((bike) => ({ number: String(bike.number), team: String(bike.team ?? ''), riders: riderNames(bike) }));
}

function matches(entry, query) {
  if (!query) return true;
  const needle = query.toLowerCase().replace(/^#/, '');
  return entry.number.toLowerCase() === needle || entry.number.toLowerCase().startsWith(needle)
    || entry.team.toLowerCase().includes(needle) || entry.riders.some((rider) => rider.toLowerCase().includes(needle));
}

function row(entry) {
  const box = el('input', { attrs: { type: 'checkbox' }, checked: draft.has(entry.number), data: { bike: entry.number } });
  box.addEventListener('change', () => {
    if (box.checked) draft.add(entry.number);
    else draft.delete(entry.number);
  });
  return el('label', { class: 'mt-row' }, box,
    el('b', { class: 'mt-num', text: `#${entry.number}` }),
    el('span', { class: 'mt-team', text: entry.team }),
    el('span', { class: 'mt-riders', text: entry.riders.join(' · ') }));
}

function renderMyTeamList() {
  const list = byId('mtList');
  if (!list) return;
  const entries = bikeEntries();
  const query = (byId('mtSearch')?.value ?? '').trim();
  const shown = entries.filter((entry) => matches(entry, query));
  if (!entries.length) fill(list, el('p', { class: 'mt-empty', text: t('mt_empty') }));
  else if (!shown.length) fill(list, el('p', { class: 'mt-empty', text: t('mt_no_match') }));
  else fill(list, shown.map(row));
}

function openMyTeam() {
  const modal = byId('myTeamModal');
  if (!modal || isOverlayOpen(modal)) return;
  draft = new Set(myTeam.get());
  const search = byId('mtSearch');
  if (search) search.value = '';
  renderMyTeamList();
  openOverlay(modal);
}

function closeMyTeam() {
  closeOverlay(byId('myTeamModal'), 'cancel');
}

function clearMyTeam() {
  draft.clear();
  renderMyTeamList();
}

// The chosen bikes become the user's own, the selection and pinned; the tower, the
// alerts, the fuel estimate, the race plan and the charts read myTeam from here on.
function applyMyTeam() {
  const numbers = [...draft];
  myTeam.set(numbers);
  selectionActions.applyMyTeam(numbers);
  closeOverlay(byId('myTeamModal'), 'apply');
}

registerHandlers({ openMyTeam, closeMyTeam, clearMyTeam, applyMyTeam, renderMyTeamList });
