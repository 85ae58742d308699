// The documentation window: the help site, the legal pages and the manuals open in one
// secondary window of their own, never in the application's window (loading them
// there would end the live session, the replay and unsaved edits). There is no command
// to send a window elsewhere, so a new document closes the one shown and opens a fresh
// window; each gets a label of its own, since a closing window keeps its label until
// it is gone. These pages are served without the command channel (see the program's
// setup): the window holds nothing a help page could call.
import { plugin } from './bridge.js';

export const DOC_WINDOW_PREFIX = 'w_doc';
// Wide enough for the help site's navigation column (shown from 980 px on).
export const DOC_WINDOW_SIZE = Object.freeze({ width: 1180, height: 820 });

let serial = 0;

function nextLabel() {
  serial += 1;
  return `${DOC_WINDOW_PREFIX}${Date.now().toString(36)}${serial}`;
}

// Closes every documentation window, this page's or one a previous load of it opened.
async function closeDocumentWindows() {
  let labels = [];
  try {
    labels = await plugin('window', 'get_all_windows');
  } catch {
    labels = [];
  }
  const ours = (Array.isArray(labels) ? labels : []).filter((label) => typeof label === 'string' && label.startsWith(DOC_WINDOW_PREFIX));
  await Promise.all(ours.map((label) => plugin('window', 'destroy', { label }).catch(() => undefined)));
}

// path: an explicit file of the asset table ("/docs/fr/index.html"), never a folder:
// relative addresses inside a folder's index would resolve one level too high.
export async function openDocumentWindow(path, title) {
  if (typeof path !== 'string' || !/^\/[A-Za-z0-9._\/-]+\.html(#[A-Za-z0-9_-]*)?$/.test(path) || path.includes('..')) {
    throw new Error(`Document refusé : ${path}`);
  }
  await closeDocumentWindows();
  return plugin('webview', 'create_webview_window', {
    options: { label: nextLabel(), url: path, title, ...DOC_WINDOW_SIZE, center: true, resizable: true },
  });
}
