// "Signaler un problème": a report of what the page met (its problem buffer), which
// the user reads, copies or hands to the mail program addressed to the maker's
// support. Nothing leaves the machine on its own; no secret is ever in the report.
// The red dot on the ⋯ button shows when a problem came in since the report was
// last opened.
import { plugin } from '../core/bridge.js';
import { SUPPORT_ADDRESS } from '../core/deployment.js';
import { byId } from '../core/dom.js';
import { currentLanguage, t } from '../core/i18n.js';
import { runNativeAction } from '../core/native_action.js';
import { closeOverlay, isOverlayOpen, openOverlay } from '../core/overlay.js';
import { listProblems, onProblem, redact } from '../core/problems.js';
import { raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { allSettings, getSetting } from '../core/settings.js';
import { showToast } from '../core/toast.js';
import { windowLabel } from '../core/window_kind.js';
import { buildErrorReport, mailLink } from '../logic/error_report.js';
import { appVersion } from './dialog.js';
import './texts.js';

// The user's configuration short enough to read in a report; the logo and the layouts
// are left out by their length, secrets always, and so are the page's own records (the
// kind "state": stock, notes, imported standings, what the page remembers), which are
// no configuration and may hold the team's own text.
const SETTING_TEXT_LIMIT = 80;

function settingLines() {
  const lines = [];
  for (const setting of allSettings()) {
    if (setting.kind === 'secret' || setting.kind === 'state') continue;
    const value = JSON.stringify(setting.get());
    if (value !== undefined && value.length <= SETTING_TEXT_LIMIT) lines.push([setting.key, value]);
  }
  return lines;
}

export function currentReport() {
  const race = raceState.snapshot().race ?? {};
  const report = buildErrorReport({
    version: appVersion(),
    time: new Date().toISOString(),
    language: currentLanguage(),
    window: windowLabel(),
    theme: String(getSetting('theme')?.get() ?? '?'),
    source: String(getSetting('liveSource')?.get() ?? '?'),
    session: raceState.feed() ? `${race.event_name || race.name || '?'} (${raceState.feed()})` : '',
    userAgent: globalThis.navigator?.userAgent ?? '?',
    screen: `${globalThis.screen?.width ?? '?'}×${globalThis.screen?.height ?? '?'}`,
    settings: settingLines(),
    problems: listProblems(),
  });
  return redact(report);
}

function showDot(shown) {
  const dot = byId('errDot');
  if (dot) dot.hidden = !shown;
}

function reportField() {
  return byId('errReportText');
}

function openErrReport() {
  const modal = byId('errModal');
  if (!modal) return;
  reportField().value = currentReport();
  showDot(false);
  if (!isOverlayOpen(modal)) openOverlay(modal);
}

function closeErrReport() {
  closeOverlay(byId('errModal'), 'close');
}

async function copyText(value) {
  try {
    await navigator.clipboard.writeText(value);
    return true;
  } catch {
    return false;
  }
}

function tellCopyRefused() {
  const field = reportField();
  field.focus();
  field.select();
  showToast({ title: t('err_copy_refused'), message: t('err_copy_refused_text'), kind: 'error' });
}

async function copyErrReport() {
  if (await copyText(reportField().value)) showToast({ title: t('err_copied'), kind: 'success' });
  else tellCopyRefused();
}

// The mail link holds what fits; a longer report goes whole to the clipboard first
// and the mail says where the rest is.
async function sendErrReport() {
  const report = reportField().value || currentReport();
  const subject = t('err_subject', { version: appVersion() || '?' });
  let link = mailLink(SUPPORT_ADDRESS, subject, report, t('err_cut_copied'));
  if (link.truncated && !(await copyText(report))) {
    link = mailLink(SUPPORT_ADDRESS, subject, report, t('err_cut_refused'));
    tellCopyRefused();
  }
  return runNativeAction('sendErrReport', () => plugin('shell', 'open', { path: link.url }), {
    failureTitle: t('err_mail_failed'),
  });
}

onProblem(() => {
  if (!isOverlayOpen(byId('errModal'))) showDot(true);
});

registerHandlers({ openErrReport, closeErrReport, copyErrReport, sendErrReport });
