// Export and import of the configuration: every exported setting of the registry
// (colours, columns, profiles, preferences), never a secret. The web view cannot
// download, so the export goes out through the native save dialog; the import comes
// in through the page's file field, whose chooser the web view shows itself.
import { commands } from '../core/bridge.js';
import { describeError, reportProblem } from '../core/problems.js';
import { runNativeAction } from '../core/native_action.js';
import { exportSettings, importSettings } from '../core/settings.js';
import { showToast } from '../core/toast.js';
import { t } from '../core/i18n.js';
import { parseJsonText } from '../logic/json_document.js';
import './texts.js';

// A configuration is a few hundred kilobytes at most (the logo is the heavy part).
const MAX_IMPORT_BYTES = 4 * 1024 * 1024;

export function configDocumentText() {
  return `${JSON.stringify(exportSettings(), null, 2)}\n`;
}

export function exportFileName(date = new Date()) {
  const day = [date.getFullYear(), date.getMonth() + 1, date.getDate()].map((n) => String(n).padStart(2, '0')).join('-');
  return `qiro-vantor-configuration-${day}.json`;
}

export function exportConfig() {
  const content = configDocumentText();
  return runNativeAction('exportConfig', () => commands.saveJsonFile(content, exportFileName()), {
    done: () => showToast({ title: t('set_export_done'), kind: 'success' }),
    failureTitle: t('set_export_failed'),
  });
}

function refuse(message) {
  reportProblem('settings', `${t('set_import_failed')} : ${message}`);
  showToast({ title: t('set_import_failed'), message, kind: 'error' });
  return false;
}

// Reads the chosen file and applies it; a file that is not one of our exports changes
// nothing. The field is emptied afterwards, so choosing the same file again is a
// change too. Gives true when something was imported; onApplied runs then.
export async function importConfigFile(input, onApplied = null) {
  const file = input?.files?.[0];
  if (!file) return false;
  try {
    if (file.size > MAX_IMPORT_BYTES) return refuse(t('set_import_large'));
    const parsed = parseJsonText(await file.text());
    if (parsed.error) return refuse(t('set_import_foreign'));
    const result = importSettings(parsed.value);
    if (!result.ok) return refuse(t('set_import_foreign'));
    showToast({
      title: t('set_import_done'),
      message: t('set_import_counts', { applied: result.applied.length, ignored: result.ignored.length }),
      kind: 'success',
    });
    onApplied?.();
    return true;
  } catch (error) {
    return refuse(describeError(error));
  } finally {
    input.value = '';
  }
}
