// The built-in help: the "?" buttons, F1 (through the views' _helpKey) and the ⋯ menu's
// "Manuel utilisateur" open the help site in the documentation window, at the page of
// the interface's language. Only chapters of the site's own table open; a name that is
// not one of them opens the home page (and is reported: a fault of the page).
import { openDocumentWindow } from '../core/doc_window.js';
import { currentLanguage } from '../core/i18n.js';
import { describeError, reportProblem } from '../core/problems.js';
import { registerHandlers } from '../core/registry.js';
import { HELP_CHAPTERS, chapterOf, helpAddress } from '../logic/help_chapters.js';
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
  return openChapter(HOME);
}

registerHandlers({ openHelp, openManual });
