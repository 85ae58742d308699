// The automatic alerts: while a session runs, each batch of new race data is compared
// with the state before it (logic/alerts.js) and what happened is told without a change
// of view: a toast, an entry in the notification centre under the bell and in the
// dialog's history, the bell's unread count, the signal and the voice when the user
// wants them. A baseline (a new session, a replay's seek, a Live restart) is taken as
// it stands and raises nothing.
//
// Watched bikes: the pit window follows my team, else the selection; the rival stop the
// selected bikes that are not mine; the pace drop and the position my team and the bikes
// the user picked himself, never a selection the page made on its own (a national
// series selects every bike). Flag and best lap concern the whole field.
//
// Only the main window raises alerts (a second window would say each one twice); a
// detached panel shows no toast. Above FAST_RATE seconds of race time per second (a fast
// replay) the toasts of the alerts merge into one, brought up to date, and the voice is
// silent: nobody can read, let alone hear, several alerts a second.
import { byId, el, fill, onReady, setText } from '../core/dom.js';
import { currentLanguage, onLanguage, t, tCount } from '../core/i18n.js';
import { closeOverlay, isOverlayOpen, openOverlay, toggleOverlay } from '../core/overlay.js';
import { handPickedBikes, selection } from '../core/page_state.js';
import { onRaceChange, raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { sessionNow } from '../core/session_clock.js';
import { pageBatcher } from '../core/store.js';
import { showToast } from '../core/toast.js';
import { isMainWindow } from '../core/window_kind.js';
import { slowLapThreshold } from '../filters/settings.js';
import { createAlertWatch } from '../logic/alerts.js';
import { formatClock, formatLapTime } from '../logic/lap_time.js';
import { fuelTarget, myTeam } from '../settings/values.js';
import { alertSettings, changeAlertSettings } from './settings.js';
import { installAudioWake, playSignal, silence, speak } from './signal.js';
import './texts.js';

const HISTORY_LIMIT = 200;
const FAST_RATE = 20;
const CENTRE_LIMIT = 200;
const ICONS = Object.freeze({ pit: '⛽', rival: '🏁', pace: '📉', pos: '📊', best: '💜', flag: '🚩' });
// The check boxes of the dialog and the fields of the settings they hold.
const BOXES = Object.freeze({ alPit: 'pit', alRival: 'rival', alPace: 'pace', alPos: 'pos', alBest: 'best', alFlag: 'flag', alSound: 'sound', alVoice: 'voice' });

const watch = createAlertWatch();
// The alerts raised this run, newest first: {id, kind, icon, title, message, at, read}.
let history = [];
let nextId = 1;
// The race-control messages that came in since the session's baseline and are not read.
let unreadMessages = 0;
let sessionKey = null;
let merged = null;
let rateSample = null;
let rate = 0;

// ---- what is watched -------------------------------------------------------------------

function watchedBikes(snapshot) {
  const present = new Set(snapshot.bikes.map((bike) => bike.number));
  const team = myTeam.get().filter((number) => present.has(number));
  const selected = selection.get().bikes.filter((number) => present.has(number));
  const picked = handPickedBikes().filter((number) => present.has(number));
  const mine = new Set(team);
  const own = [...new Set([...team, ...picked])];
  return { pit: team.length ? team : selected, rival: selected.filter((number) => !mine.has(number)), pace: own, pos: own };
}

function watchContext(view) {
  const settings = alertSettings.get();
  return {
    kinds: { pit: settings.pit, rival: settings.rival, pace: settings.pace, pos: settings.pos, best: settings.best, flag: settings.flag },
    watch: watchedBikes(view.snapshot),
    lapTarget: fuelTarget.get(),
    paceThreshold: settings.paceThreshold,
    percent: slowLapThreshold.get(),
    session: raceState.session(),
  };
}

// ---- texts of one alert ----------------------------------------------------------------

function teamOf(snapshot, number) {
  return String(snapshot.bikes.find((bike) => bike.number === number)?.team ?? '').trim();
}

function describe(alert, snapshot) {
  const number = alert.number;
  const team = number === undefined ? '' : teamOf(snapshot, number);
  switch (alert.kind) {
    case 'pit':
      return { title: t('al_title_pit', { number }), message: t('al_msg_pit', { number, team, laps: alert.laps, target: alert.target }) };
    case 'rival':
      return {
        title: t('al_title_rival', { number }),
        message: alert.pos === null ? t('al_msg_rival', { number, team }) : t('al_msg_rival_pos', { number, team, pos: alert.pos }),
      };
    case 'pace':
      return {
        title: t('al_title_pace', { number }),
        message: t('al_msg_pace', {
          number, team, lap: alert.lap, time: formatLapTime(alert.ms), reference: formatLapTime(alert.referenceMs), percent: alert.percent.toFixed(1),
        }),
      };
    case 'pos': {
      const gain = alert.to < alert.from;
      const count = tCount('al_places', Math.abs(alert.to - alert.from));
      return {
        title: t(gain ? 'al_title_gain' : 'al_title_loss', { number }),
        message: t(gain ? 'al_msg_gain' : 'al_msg_loss', { number, team, count, from: alert.from, to: alert.to }),
      };
    }
    case 'best':
      return {
        title: t('al_title_best', { number }),
        message: t('al_msg_best', { number, team, lap: alert.lap, time: formatLapTime(alert.ms), previous: formatLapTime(alert.previousMs) }),
      };
    case 'flag':
      return { title: t('al_title_flag', { flag: t(`al_state_${alert.to}`) }), message: t(`al_flag_${alert.to}`) };
    default:
      return { title: '', message: '' };
  }
}

// ---- presentation ----------------------------------------------------------------------

// Race seconds per wall second between batches. A clock that stands (a playback that
// reached its end and sends its last state) keeps the rate it had: the end of a fast
// replay is as fast as the rest.
function sampleRate(snapshot) {
  const clock = sessionNow(snapshot);
  const wall = performance.now();
  if (rateSample && clock !== null && clock === rateSample.clock) return;
  if (rateSample && clock !== null && rateSample.clock !== null && wall - rateSample.wall > 1) {
    rate = (clock - rateSample.clock) / ((wall - rateSample.wall) / 1000);
  }
  rateSample = { clock, wall };
}

function showAlertToasts(entries, fast) {
  if (!fast) {
    merged = null;
    for (const entry of entries) showToast({ title: entry.title, message: entry.message, kind: entry.kind, icon: entry.icon });
    return;
  }
  const last = entries[entries.length - 1];
  const count = (merged?.count ?? 0) + entries.length;
  const title = t('al_merged_title', { count });
  const message = t('al_merged_msg', { last: last.title });
  if (merged && merged.handle.update({ title, message })) {
    merged.count = count;
    return;
  }
  merged = { count: entries.length, handle: showToast({ title: t('al_merged_title', { count: entries.length }), message, kind: last.kind, icon: '🔔' }) };
}

function present(alerts, messages, snapshot) {
  const settings = alertSettings.get();
  const fast = rate > FAST_RATE;
  const at = sessionNow(snapshot);
  const entries = alerts.map((alert) => ({
    id: nextId++, kind: alert.kind, icon: ICONS[alert.kind], number: alert.number ?? null, at, read: false, ...describe(alert, snapshot),
  }));
  if (entries.length) {
    history = [...entries.slice().reverse(), ...history].slice(0, HISTORY_LIMIT);
    showAlertToasts(entries, fast);
  }
  unreadMessages += messages.length;
  if (entries.length || messages.length) {
    if (settings.sound) playSignal(settings.volume / 100);
    if (settings.voice && !fast) {
      const lang = currentLanguage();
      for (const entry of entries) speak(entry.message, { lang, volume: settings.volume / 100 });
      for (const message of messages) speak(String(message?.text ?? ''), { lang, volume: settings.volume / 100 });
    }
  }
  if (fast) silence();
  refresh();
}

// ---- the bell, the centre and the history ------------------------------------------------

function unreadCount() {
  return history.filter((entry) => !entry.read).length + unreadMessages;
}

function markRead() {
  if (!unreadCount()) return;
  history = history.map((entry) => (entry.read ? entry : { ...entry, read: true }));
  unreadMessages = 0;
}

function renderBadge() {
  const badge = byId('ntfBadge');
  if (!badge) return;
  const count = unreadCount();
  const text = count > 99 ? '99+' : String(count);
  if (badge.hidden !== (count === 0)) badge.hidden = count === 0;
  if (badge.textContent !== (count ? text : '')) setText(badge, count ? text : '');
  const bell = byId('alertBtn');
  if (bell) bell.setAttribute('aria-label', count ? tCount('ntf_unread', count) : t('ntf_title'));
}

const raceTime = (seconds) => (Number.isFinite(seconds) ? formatClock(seconds * 1000) : '—');

// Everything the centre lists, newest first: the alerts, the race-control messages and
// the race log entries of the session shown.
function centreItems() {
  const { snapshot } = raceState.view();
  const items = history.map((entry, order) => ({
    at: entry.at, order: -entry.id, icon: entry.icon, title: entry.title, message: entry.message, kind: entry.kind, read: entry.read,
  }));
  const control = Array.isArray(snapshot.raceControl) ? snapshot.raceControl : [];
  control.forEach((message, i) => items.push({
    at: Number.isFinite(message?.t) ? message.t : null, order: i, icon: '📢', title: t('ntf_race_control'), message: String(message?.text ?? ''), kind: 'control',
  }));
  const log = Array.isArray(snapshot.raceLog) ? snapshot.raceLog : [];
  log.forEach((entry, i) => items.push({
    at: Number.isFinite(entry?.t) ? entry.t : null, order: i, icon: typeof entry?.icon === 'string' ? entry.icon : '📝', title: t('ntf_race_log'), message: String(entry?.text ?? ''), kind: 'log',
  }));
  items.sort((a, b) => (b.at ?? -Infinity) - (a.at ?? -Infinity) || b.order - a.order);
  return items.slice(0, CENTRE_LIMIT);
}

function renderCentre() {
  const list = byId('alertCenterList');
  if (!list) return;
  const items = centreItems();
  if (!items.length) {
    fill(list, el('p', { class: 'ntf-empty', text: t('ntf_empty') }));
    return;
  }
  fill(list, items.map((item) => el('div', { class: ['ntf-item', `ntf-${item.kind}`, item.read === false && 'ntf-unread'] },
    el('span', { class: 'ntf-ico', text: item.icon }),
    el('div', { class: 'ntf-body' },
      el('div', { class: 'ntf-line' }, el('span', { class: 'ntf-time', text: raceTime(item.at) }), el('b', { class: 'ntf-item-title', text: item.title })),
      item.message ? el('div', { class: 'ntf-msg', text: item.message }) : null))));
}

function renderHistory() {
  const list = byId('alertHist');
  if (!list) return;
  if (!history.length) {
    fill(list);
    setText(list, t('al_history_empty'));
    list.classList.add('al-hist-empty');
    return;
  }
  list.classList.remove('al-hist-empty');
  fill(list, history.map((entry) => el('div', { class: ['al-hist-row', `al-hist-${entry.kind}`] },
    el('span', { class: 'al-hist-time', text: raceTime(entry.at) }), el('span', { class: 'al-hist-ico', text: entry.icon }),
    el('span', { class: 'al-hist-msg', text: entry.message }))));
}

function refresh() {
  const centreOpen = isOverlayOpen(byId('alertCenter'));
  const dialogOpen = isOverlayOpen(byId('alertModal'));
  // What the user has in front of him is read.
  if (centreOpen || dialogOpen) markRead();
  if (centreOpen) renderCentre();
  if (dialogOpen) renderHistory();
  renderBadge();
}

function toggleAlertCenter() {
  const centre = byId('alertCenter');
  if (!centre) return;
  if (!isOverlayOpen(centre)) renderCentre();
  toggleOverlay(centre, { anchor: byId('alertBtn') });
  refresh();
}

// ---- the settings dialog ------------------------------------------------------------------

function showSettings() {
  const settings = alertSettings.get();
  for (const [id, field] of Object.entries(BOXES)) {
    const box = byId(id);
    if (box) box.checked = settings[field];
  }
  const threshold = byId('alPaceThr');
  if (threshold) threshold.value = String(settings.paceThreshold);
  setText(byId('alPaceThrVal'), `${settings.paceThreshold}%`);
  const volume = byId('alVolume');
  if (volume) volume.value = String(settings.volume);
  setText(byId('alVolVal'), String(settings.volume));
}

function alertCenterSettings() {
  const modal = byId('alertModal');
  if (!modal || isOverlayOpen(modal)) return;
  showSettings();
  openOverlay(modal);
  refresh();
}

function closeAlertSettings() {
  closeOverlay(byId('alertModal'));
}

// The dialog has no save button: each control takes effect at once.
function bindSettingsControls() {
  for (const [id, field] of Object.entries(BOXES)) {
    byId(id)?.addEventListener('change', (event) => {
      const on = event.target.checked;
      changeAlertSettings({ [field]: on });
      const settings = alertSettings.get();
      // Turning the sound or the voice on lets the user hear what it will be like.
      if (field === 'sound' && on) playSignal(settings.volume / 100, { preview: true });
      if (field === 'voice' && on) speak(t('al_voice_on'), { lang: currentLanguage(), volume: settings.volume / 100 });
      if (field === 'voice' && !on) silence();
    });
  }
  const threshold = byId('alPaceThr');
  threshold?.addEventListener('input', () => {
    changeAlertSettings({ paceThreshold: Number(threshold.value) });
    setText(byId('alPaceThrVal'), `${alertSettings.get().paceThreshold}%`);
  });
  const volume = byId('alVolume');
  volume?.addEventListener('input', () => {
    changeAlertSettings({ volume: Number(volume.value) });
    setText(byId('alVolVal'), String(alertSettings.get().volume));
  });
  volume?.addEventListener('change', () => {
    const settings = alertSettings.get();
    if (settings.sound) playSignal(settings.volume / 100, { preview: true });
  });
}

// Texts of the dialog the page writes itself (its own [data-text] elements).
function writeTexts() {
  for (const node of byId('alertModal')?.querySelectorAll('[data-text]') ?? []) setText(node, t(node.dataset.text));
  if (isOverlayOpen(byId('alertModal'))) renderHistory();
  else if (!history.length) setText(byId('alertHist'), t('al_history_empty'));
  if (isOverlayOpen(byId('alertCenter'))) renderCentre();
  renderBadge();
}

// ---- following the race -------------------------------------------------------------------

// A new session (not the same one taken again, as a Live restart does) starts a fresh
// history: the alerts of another race would only mislead.
function keyOf(snapshot) {
  const race = snapshot.race ?? {};
  return [snapshot.source, race.event_name, race.name, race.session_type].map((part) => String(part ?? '')).join('\u001f');
}

function follow(change) {
  const { view } = change;
  if (change.kind === 'baseline' || change.session === 0) {
    const key = change.session === 0 ? null : keyOf(view.snapshot);
    if (key !== sessionKey) {
      history = [];
      merged = null;
    }
    sessionKey = key;
    unreadMessages = 0;
    rateSample = null;
    rate = 0;
    silence();
    if (change.session !== 0) watch.baseline(view, watchContext(view));
    sampleRate(view.snapshot);
    refresh();
    return;
  }
  sampleRate(view.snapshot);
  const { alerts, messages } = watch.batch(view, watchContext(view));
  if (alerts.length || messages.length) present(alerts, messages, view.snapshot);
  else if (isOverlayOpen(byId('alertCenter'))) renderCentre();
}

registerHandlers({ toggleAlertCenter, alertCenterSettings, closeAlertSettings });

if (isMainWindow()) {
  // The race state tells a baseline from a batch; the selection and settings of the
  // same frame are read once every store has its value.
  let pending = null;
  onRaceChange((change) => {
    pending = change;
  });
  pageBatcher.onFlush(() => {
    if (!pending) return;
    const change = pending;
    pending = null;
    follow(change);
  });
  installAudioWake();
}

onLanguage(writeTexts);
alertSettings.subscribe(() => {
  if (isOverlayOpen(byId('alertModal'))) showSettings();
});
onReady(() => {
  bindSettingsControls();
  showSettings();
  writeTexts();
});
