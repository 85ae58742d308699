// The texts the session-file feature writes at run time. {name} marks a value filled in.
import { registerTexts } from '../core/i18n.js';

export const FILE_TEXTS = {
  fr: {
    sf_load_refused: 'Chargement refusé',
    sf_file_error: '{name} : {error}',
    sf_json_error: 'JSON illisible ({error})',
    sf_read_error: 'lecture impossible ({error})',
    sf_loaded: 'Séance chargée',
    sf_loaded_many: '{count} séances chargées, {shown} affichée(s)',
    sf_snapshot: '📸 Instantané · {date}',
    sf_snapshot_nodate: '📸 Instantané',
    sf_export_none: 'Aucune séance à exporter.',
    sf_export_done: 'Séance exportée',
    sf_export_failed: 'Export impossible',
    sf_saved: 'Fichier enregistré',
    sf_save_failed: 'Enregistrement impossible',
    sf_capture_done: 'Capture enregistrée',
    sf_capture_failed: 'Capture impossible',
    sf_autosave_failed: 'Sauvegarde automatique impossible',
    sf_autosave_refused: 'Nom de fichier refusé : « {name} »',
    sf_snapshot_failed: 'snapshot.json illisible',
  },
  en: {
    sf_load_refused: 'Load refused',
    sf_file_error: '{name}: {error}',
    sf_json_error: 'unreadable JSON ({error})',
    sf_read_error: 'cannot be read ({error})',
    sf_loaded: 'Session loaded',
    sf_loaded_many: '{count} sessions loaded, {shown} shown',
    sf_snapshot: '📸 Snapshot · {date}',
    sf_snapshot_nodate: '📸 Snapshot',
    sf_export_none: 'No session to export.',
    sf_export_done: 'Session exported',
    sf_export_failed: 'Export failed',
    sf_saved: 'File saved',
    sf_save_failed: 'Saving failed',
    sf_capture_done: 'Screenshot saved',
    sf_capture_failed: 'Screenshot failed',
    sf_autosave_failed: 'Automatic save failed',
    sf_autosave_refused: 'File name refused: “{name}”',
    sf_snapshot_failed: 'snapshot.json unreadable',
  },
};

registerTexts('files', FILE_TEXTS);
