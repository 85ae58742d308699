// The texts the championship's live source writes at run time. {name} marks a value
// filled in when shown; the error texts of the timing API itself stay in French.
import { registerTexts } from '../core/i18n.js';

// The button and the indicator read the same in both languages.
const BOTH = {
  live_button: '● Live',
  live_badge_ewc: 'EWC',
  live_health_wait: '—',
  live_health_ok: 'OK',
  live_health_slow: 'SLOW',
  live_health_err: 'ERR',
  live_error: '{error}',
};

export const LIVE_TEXTS = {
  fr: {
    ...BOTH,
    live_events_loading: 'Chargement des évènements…',
    live_sessions_loading: 'Chargement des sessions…',
    live_lists_failed: 'Chronométrage indisponible : {error}',
    live_no_events: 'Aucun évènement pour cette clé API.',
    live_loading: 'Téléchargement de la session…',
    live_loading_count: 'Téléchargement de la session… {count} passages',
    live_start_failed: 'Démarrage du live impossible',
    live_key_refused: 'Clé API refusée',
    live_no_key: 'Aucune clé API enregistrée : renseigne-la dans Paramètres.',
    live_no_session: 'Choisis un évènement et une session.',
    live_restored: 'Connexion rétablie',
    live_restored_text: 'Les passages manqués ont été récupérés.',
    live_resume: 'Direct EWC · {event} / {session}',
  },
  en: {
    ...BOTH,
    live_events_loading: 'Loading events…',
    live_sessions_loading: 'Loading sessions…',
    live_lists_failed: 'Timing unavailable: {error}',
    live_no_events: 'No event for this API key.',
    live_loading: 'Downloading the session…',
    live_loading_count: 'Downloading the session… {count} passings',
    live_start_failed: 'Live could not start',
    live_key_refused: 'API key refused',
    live_no_key: 'No API key saved: enter it in Settings.',
    live_no_session: 'Choose an event and a session.',
    live_restored: 'Connection restored',
    live_restored_text: 'The missed passings were fetched.',
    live_resume: 'Live EWC · {event} / {session}',
  },
};

registerTexts('live', LIVE_TEXTS);
