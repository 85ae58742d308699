// The settings dialog (#settingsModal). Each opening fills the form from the stored
// values; nothing is stored before "Enregistrer", so "Annuler", Escape or any other
// way out leaves the stored values as they were. Theme and language are the
// exception: their buttons store at once, as they do on the welcome screen.
import { commands, isNativeAvailable } from '../core/bridge.js';
import { confirmBox } from '../core/confirm.js';
import { byId, el, fill, onReady, setText } from '../core/dom.js';
import { hasEventCatalogue, listEvents, listSessions } from '../core/event_catalogue.js';
import { closeOverlay, isOverlayOpen, openOverlay } from '../core/overlay.js';
import { describeError, reportProblem } from '../core/problems.js';
import { registerHandlers } from '../core/registry.js';
import { resetSettings } from '../core/settings.js';
import { showToast } from '../core/toast.js';
import { readNumberEntry, resolveLiveChoice } from '../logic/settings_form.js';
import { readStationName } from '../logic/team.js';
import { teamCredential } from '../core/maker.js';
import { exportConfig, importConfigFile } from './config_file.js';
import { readLogoFile } from './logo.js';
import { onLanguage, t } from '../core/i18n.js';
import './texts.js';
import {
  apiKey, FUEL_RANGE, fuelTarget, liveEvent, liveSession, liveSource, tankCapacity, TANK_RANGE, teamLogo, teamMode, teamWorkstation,
} from './values.js';

const field = {
  modal: () => byId('settingsModal'),
  key: () => byId('settingsApiKey'),
  collab: () => byId('settingsCollab'),
  station: () => byId('settingsTeamStation'),
  teamCredential: () => byId('settingsTeamCredential'),
  source: () => byId('settingsSource'),
  event: () => byId('settingsEvent'),
  session: () => byId('settingsSession'),
  status: () => byId('apiStatus'),
  logoFile: () => byId('settingsLogoFile'),
  logoPreview: () => byId('settingsLogoPreview'),
  logoName: () => byId('settingsLogoName'),
  fuel: () => byId('settingsFuel'),
  tank: () => byId('settingsTank'),
  save: () => byId('settingsSaveBtn'),
  version: () => byId('settingsVersion'),
};

// What this opening of the dialog has shown: whether each list really loaded, and the
// logo chosen but not yet saved.
const form = { eventsLoaded: false, sessionsLoaded: false, logo: null, logoName: null, eventsRequest: 0, sessionsRequest: 0 };
let version = '';

export function appVersion() {
  return version;
}

function setOptions(select, placeholder, entries, chosen) {
  fill(select, el('option', { value: '', text: t(placeholder), data: { text: placeholder } }),
    entries.map((entry) => el('option', { value: entry.id, text: entry.name, selected: entry.id === chosen })));
  if (!entries.some((entry) => entry.id === chosen)) select.value = '';
}

// The status line says it again in the other language when the language changes.
let statusLine = null;

function setStatus(key, params = {}) {
  statusLine = { key, params };
  const status = field.status();
  if (status) setText(status, t(key, params));
}

function keyStatusKey() {
  return apiKey.get() ? 'set_key_stored' : 'set_key_missing';
}

function syncSaveButton() {
  field.save()?.classList.toggle('save-hot', (field.session()?.value ?? '') !== '');
}

function resetSessions() {
  form.sessionsRequest += 1;
  form.sessionsLoaded = false;
  setOptions(field.session(), 'set_session_none', [], '');
  syncSaveButton();
}

async function loadSessions(eventId, chosen) {
  const request = ++form.sessionsRequest;
  form.sessionsLoaded = false;
  setStatus('set_sessions_loading');
  try {
    const sessions = await listSessions(apiKey.get(), eventId);
    if (request !== form.sessionsRequest) return;
    setOptions(field.session(), 'set_session_pick', sessions, chosen);
    form.sessionsLoaded = true;
    setStatus(keyStatusKey());
  } catch (error) {
    if (request !== form.sessionsRequest) return;
    setStatus('set_sessions_failed', { error: describeError(error) });
  }
  syncSaveButton();
}

// Fills the event list for the stored key, choosing the stored event and session.
async function loadEvents() {
  const request = ++form.eventsRequest;
  form.eventsLoaded = false;
  resetSessions();
  setOptions(field.event(), 'set_event_none', [], '');
  if (!apiKey.get() || !hasEventCatalogue()) {
    setStatus(keyStatusKey());
    return;
  }
  setStatus('set_events_loading');
  try {
    const events = await listEvents(apiKey.get());
    if (request !== form.eventsRequest) return;
    setOptions(field.event(), 'set_event_pick', events, liveEvent.get());
    form.eventsLoaded = true;
    setStatus(keyStatusKey());
    if (field.event().value !== '') await loadSessions(field.event().value, liveSession.get());
  } catch (error) {
    if (request !== form.eventsRequest) return;
    setStatus('set_events_failed', { error: describeError(error) });
  }
}

function showSourceBlock(source) {
  const ewc = source === 'ewc';
  const ewcBlock = byId('ewcSourceBlock');
  const otherBlock = byId('fsbkSourceBlock');
  if (ewcBlock) ewcBlock.hidden = !ewc;
  if (otherBlock) otherBlock.hidden = ewc;
  // Each series' note names its own site.
  const note = otherBlock?.querySelector('.set-note');
  if (note && !ewc) {
    const key = source === 'promosport' ? 'set_source_promosport_note' : 'set_source_fsbk_note';
    note.setAttribute('data-i18n', key);
    setText(note, t(key));
  }
}

function showLogo(address) {
  const preview = field.logoPreview();
  if (!preview) return;
  if (address) preview.src = address;
  else preview.removeAttribute('src');
  preview.classList.toggle('show', Boolean(address));
}

// The file field is our own button and this name, so both speak the page's language
// (the engine's own field would say "Choose File" in a French page).
function showLogoName(name) {
  form.logoName = name;
  const label = field.logoName();
  if (label) setText(label, name ?? t('set_logo_none'));
}

function forgetDraft() {
  // The key and the team credential typed but not saved never stay in the page.
  if (field.key()) field.key().value = '';
  if (field.teamCredential()) field.teamCredential().value = '';
  if (field.logoFile()) field.logoFile().value = '';
  form.logo = null;
  showLogoName(null);
}

// Puts every stored value into the form.
function fillForm() {
  forgetDraft();
  field.collab().checked = teamMode.get();
  if (field.station()) field.station().value = teamWorkstation.get();
  showTeamFields();
  field.source().value = liveSource.get();
  showSourceBlock(liveSource.get());
  showLogo(teamLogo.get());
  field.fuel().value = String(fuelTarget.get());
  field.tank().value = String(tankCapacity.get());
  loadEvents();
}

function openSettings() {
  const modal = field.modal();
  if (!modal || isOverlayOpen(modal)) return;
  fillForm();
  openOverlay(modal, { onClose: forgetDraft });
}

function closeSettings() {
  closeOverlay(field.modal(), 'cancel');
}

function onSettingsSourceChange(value) {
  showSourceBlock(value);
}

function onSettingsEventChange(value) {
  if (value) loadSessions(value, '');
  else resetSessions();
}

async function previewLogo(input) {
  const file = input?.files?.[0];
  if (!file) {
    form.logo = null;
    showLogo(teamLogo.get());
    showLogoName(null);
    return;
  }
  const result = await readLogoFile(file);
  if (result.error) {
    input.value = '';
    form.logo = null;
    showLogo(teamLogo.get());
    showLogoName(null);
    showToast({ title: t('set_logo_refused'), message: t(result.error), kind: 'error' });
    return;
  }
  form.logo = result.dataUrl;
  showLogo(result.dataUrl);
  showLogoName(file.name);
}

// The team-mode fields' labels and placeholders, in the page's language. The team
// credential is never shown back: its field only says that one is stored.
function showTeamFields() {
  setText(byId('settingsTeamStationLbl'), t('set_team_station'));
  setText(byId('settingsTeamCredentialLbl'), t('set_team_credential'));
  if (field.station()) field.station().placeholder = t('set_team_station_ph');
  if (field.teamCredential()) field.teamCredential().placeholder = t(teamCredential.get() ? 'set_team_credential_kept' : 'set_team_credential_ph');
}

function saveSettings() {
  // The workstation name is the one field that can stop the save: the team's other
  // stations show it, so it is one line of 1 to 40 characters (or left empty).
  const typedStation = field.station()?.value.trim() ?? teamWorkstation.get();
  const station = typedStation === '' ? '' : readStationName(typedStation);
  if (station === null) {
    showToast({ title: t('set_team_station_refused'), kind: 'error' });
    field.station()?.focus();
    return;
  }
  teamWorkstation.set(station);
  const typedCredential = field.teamCredential()?.value.trim() ?? '';
  if (typedCredential && !teamCredential.set(typedCredential)) showToast({ title: t('set_team_credential_refused'), kind: 'error' });
  const typedKey = field.key().value.trim();
  let keyChanged = typedKey !== '' && typedKey !== apiKey.get();
  if (keyChanged && !apiKey.set(typedKey)) {
    keyChanged = false;
    showToast({ title: t('set_key_refused'), kind: 'error' });
  }
  teamMode.set(field.collab().checked);
  liveSource.set(field.source().value);
  const choice = resolveLiveChoice(
    { event: liveEvent.get(), session: liveSession.get() },
    { loaded: form.eventsLoaded, value: field.event().value },
    { loaded: form.sessionsLoaded, value: field.session().value },
  );
  liveEvent.set(choice.event);
  liveSession.set(choice.session);
  if (form.logo) teamLogo.set(form.logo);
  fuelTarget.set(readNumberEntry(field.fuel().value, FUEL_RANGE, fuelTarget.get()));
  tankCapacity.set(readNumberEntry(field.tank().value, TANK_RANGE, tankCapacity.get()));
  closeOverlay(field.modal(), 'save');
  // A new key brings the championship's events, ready for the next opening.
  if (keyChanged) loadEvents();
}

async function resetUI() {
  const confirmed = await confirmBox({
    title: t('set_reset_title'),
    message: t('set_reset_text'),
    confirmLabel: t('set_reset_confirm'),
    cancelLabel: t('set_reset_cancel'),
  });
  if (!confirmed) return;
  resetSettings();
  showToast({ title: t('set_reset_done'), kind: 'success' });
}

function onImport(input) {
  return importConfigFile(input, () => {
    if (isOverlayOpen(field.modal())) fillForm();
  });
}

// The texts this feature wrote into the dialog, in the language just chosen.
function relabel() {
  setText(byId('settingsCollabHint'), t('set_collab_hint'));
  showTeamFields();
  showLogoName(form.logoName);
  for (const option of field.modal()?.querySelectorAll('option[data-text]') ?? []) setText(option, t(option.dataset.text));
  if (statusLine) setStatus(statusLine.key, statusLine.params);
}

registerHandlers({
  openSettings, closeSettings, saveSettings, resetUI, onSettingsSourceChange, onSettingsEventChange,
  _settingsSyncSaveBtn: syncSaveButton, previewLogo, exportConfig, importConfigFile: onImport,
});

// What the rest of the page shows of the saved values: the stint target that the
// alerts and fuel views read, and the team logo in the top bar.
function showFuelTarget(value) {
  const target = byId('fuelTarget');
  if (target) target.value = String(value);
}

function showTeamLogo(address) {
  const logo = byId('teamLogoDisplay');
  if (!logo) return;
  if (address) logo.src = address;
  else logo.removeAttribute('src');
  logo.hidden = !address;
}

onLanguage(relabel);
fuelTarget.subscribe(showFuelTarget);
teamLogo.subscribe(showTeamLogo);
onReady(() => {
  relabel();
  showFuelTarget(fuelTarget.get());
  showTeamLogo(teamLogo.get());
  commands.appVersion().then((answer) => {
    version = answer;
    setText(field.version(), `Qiro Vantor v${answer}`);
  }, (error) => {
    // Outside the program (a plain browser) the line keeps the product's name alone.
    if (isNativeAvailable()) reportProblem('settings', `app_version : ${describeError(error)}`);
  });
});
