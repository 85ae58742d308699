// Team mode (BÊTA): with "Mode équipe" on, a workstation name and the team credential,
// this workstation joins its team on the maker's server: it shows who is online and
// shares the parts stock's movements with the other stations. Only the main window
// connects (a second window would be a second station under the same name); the
// status line under the switch says where the connection stands.
import { MAKER_CONFIGURED } from '../core/deployment.js';
import { byId, onReady, setText } from '../core/dom.js';
import { onLanguage, t } from '../core/i18n.js';
import { makerRequest, teamCredential } from '../core/maker.js';
import { isMainWindow } from '../core/window_kind.js';
import { teamMode, teamWorkstation } from '../settings/values.js';
import { currentStock, onStockChange, receiveSharedMovements, setMovementStation } from '../stock/index.js';
import { createTeamClient } from './client.js';
import './texts.js';

function statusText(status) {
  if (status.phase === 'off') return '';
  if (!MAKER_CONFIGURED) return t('team_no_server');
  if (status.phase === 'incomplete') return t(status.error === 'station' ? 'team_need_station' : 'team_need_credential');
  if (status.phase === 'connecting') return t('team_connecting');
  if (status.phase === 'refused') {
    if (status.error === 'credential') return t('team_refused');
    if (status.error === 'malformed') return t('team_malformed');
    return t('team_error', { error: status.error });
  }
  if (status.phase === 'waiting') return t('team_waiting', { s: Math.ceil(status.retryMs / 1000), error: status.error }).trim();
  const stations = status.presence.map((entry) => (entry.state === 'away' ? `${entry.workstation} (${t('team_away')})` : entry.workstation));
  const online = t('team_online', { stations: stations.join(', ') || '—' });
  return status.error ? `${online} · ${status.error}` : online;
}

let shown = { phase: 'off', presence: [], error: '' };
function showStatus(status = shown) {
  shown = status;
  const line = byId('teamStatus');
  if (line) setText(line, statusText(status));
}

if (globalThis.document && isMainWindow()) {
  // The station's name goes into its own movements only while team mode is on.
  setMovementStation(() => (teamMode.get() ? teamWorkstation.get() : ''));
  const client = MAKER_CONFIGURED ? createTeamClient({
    request: makerRequest,
    openSocket: (url) => new WebSocket(url),
    stock: { current: currentStock, receive: receiveSharedMovements, onChange: onStockChange },
    onStatus: showStatus,
  }) : null;
  // The dialog stores the switch, the name and the credential one after the other:
  // connect once, with all three.
  let queued = false;
  const configure = () => {
    if (queued) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      const settings = { enabled: teamMode.get() === true, credential: teamCredential.get(), station: teamWorkstation.get() };
      if (client) client.configure(settings);
      else showStatus({ phase: settings.enabled ? 'incomplete' : 'off', presence: [], error: '' });
    });
  };
  for (const setting of [teamMode, teamCredential, teamWorkstation]) setting.subscribe(configure);
  document.addEventListener('visibilitychange', () => client?.setAway(document.hidden));
  onLanguage(() => showStatus());
  onReady(() => {
    configure();
    showStatus();
  });
}
