// The built-in help: the "?" buttons and F1 (through the views' _helpKey) open the help
// site in the documentation window, at the page of the interface's language. Only
// chapters of the site's own table open; a name that is not one of them opens the home
// page (and is reported: a fault of the page). The ⋯ menu's "Manuel utilisateur" opens
// the printable manual of the interface's language in the same window.
import { openDocumentWindow } from '../core/doc_window.js';
import { currentLanguage } from '../core/i18n.js';
import { describeError, reportProblem } from '../core/problems.js';
import { registerHandlers } from '../core/registry.js';
import { HELP_CHAPTERS, chapterOf, helpAddress, manualOf } from '../logic/help_chapters.js';
import { HELP_SITE_NAME } from '../logic/help_version.js';

const HOME = HELP_CHAPTERS[0];

function openChapter(chapter) {
  const lang = currentLanguage();
  return openDocumentWindow(helpAddress(chapter, lang), HELP_SITE_NAME).catch((error) => {
    reportProblem('help', `Ouverture de l'aide : ${describeError(error)}`, { loud: true });
  });
}

function openHelp(fr, en) {
  const chapter = chapterOf(fr, en);
  if (!chapter) reportProblem('help', `Chapitre d'aide inconnu : ${fr} / ${en}`, { loud: true });
  return openChapter(chapter ?? HOME);
}

function openManual() {
  const { address, title } = manualOf(currentLanguage());
  return openDocumentWindow(address, title).catch((error) => {
    reportProblem('help', `Ouverture du manuel : ${describeError(error)}`, { loud: true });
  });
}

registerHandlers({ openHelp, openManual });
