// Team mode's status line, under the switch in the settings dialog.
import { registerTexts } from '../core/i18n.js';

export const TEAM_TEXTS = {
  fr: {
    team_no_server: "Aucun serveur Marlune n'est configuré pour cette édition : le mode équipe ne peut pas se connecter.",
    team_need_station: 'Mode équipe : saisis le nom de ce poste pour te connecter.',
    team_need_credential: "Mode équipe : saisis l'identifiant d'équipe fourni par Marlune pour te connecter.",
    team_connecting: 'Mode équipe : connexion au serveur Marlune…',
    team_online: 'Mode équipe : connecté. En ligne : {stations}',
    team_away: 'absent',
    team_waiting: 'Mode équipe : serveur injoignable, nouvel essai dans {s} s. {error}',
    team_refused: "Mode équipe : identifiant d'équipe refusé par le serveur Marlune. Vérifie-le dans les paramètres.",
    team_malformed: 'Mode équipe : le serveur a refusé la connexion (nom du poste ou message invalide).',
    team_error: 'Mode équipe : {error}',
  },
  en: {
    team_no_server: 'No Marlune server is configured for this edition: team mode cannot connect.',
    team_need_station: 'Team mode: enter this workstation\u2019s name to connect.',
    team_need_credential: 'Team mode: enter the team credential given by Marlune to connect.',
    team_connecting: 'Team mode: connecting to the Marlune server…',
    team_online: 'Team mode: connected. Online: {stations}',
    team_away: 'away',
    team_waiting: 'Team mode: server unreachable, trying again in {s} s. {error}',
    team_refused: 'Team mode: team credential refused by the Marlune server. Check it in the settings.',
    team_malformed: 'Team mode: the server refused the connection (workstation name or message not valid).',
    team_error: 'Team mode: {error}',
  },
};

registerTexts('team', TEAM_TEXTS);
